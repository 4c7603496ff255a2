// Prints the invoke script a WebKit page gets, with a fixed key, for the script tests under node.
#include <iostream>

#include "shell/gtk/invoke_channel.h"

int main(int argc, char** argv) {
    const char* key = argc > 1 ? argv[1] : "testKey0123456789abc";
    std::cout << orvane::shell::gtk::page_invoke_script(key);
    return 0;
}
