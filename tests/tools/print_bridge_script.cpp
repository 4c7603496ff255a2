// Prints the bridge script as the program injects it, for the script tests under node.
#include <iostream>

#include "bridge/bridge_script.h"

int main() {
    std::cout << orvane::bridge::bridge_script();
    return 0;
}
