// Prints the shell's invoke script with a fixed key, for the script tests under node.
#include <iostream>

#include "shell/invoke.h"

int main(int argc, char** argv) {
    const char* key = argc > 1 ? argv[1] : "testKey0123456789abc";
    std::cout << orvane::shell::invoke_script(key);
    return 0;
}
