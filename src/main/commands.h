#pragma once
// The program's commands, as the command table lists them. The table lives above this module
// (bridge/dispatcher) and hands its list down at start: the names are written once, there.

#include <string_view>
#include <vector>

namespace orvane {

struct CommandName {
    std::string_view name;
    bool server = false;  // a granted server's pages may call it too, not only the program's own
};

using CommandNames = std::vector<CommandName>;

}  // namespace orvane
