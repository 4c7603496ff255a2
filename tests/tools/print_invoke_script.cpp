// Prints the invoke script a WebKit page gets, for the script tests under node.
#include <iostream>

#include "shell/gtk/invoke_channel.h"

int main() {
    std::cout << orvane::shell::gtk::page_invoke_script();
    return 0;
}
