#pragma once
// The server's pages get their commands at run time, one permission set per origin.

#include <string>

#include "shell/shell.h"

namespace orvane {

// Adds the set "may-chu-spa-<n>" for `origin`, allowing the commands the application state's list
// gives a server, unless this run already has one. A set the shell refuses is not recorded, so
// the next grant of the same origin tries again with the same n.
void grant_server_capability(shell::App& app, const std::string& origin);

}  // namespace orvane
