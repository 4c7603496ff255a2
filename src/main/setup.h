#pragma once
// The setup hook: runs once on the UI thread when the event loop is ready, before any window.

#include <functional>
#include <string>

#include "base/result.h"
#include "main/commands.h"
#include "shell/shell.h"

namespace orvane {

// The bodies of the background threads; each gets the application and never returns. An empty
// one is not started (the hook's own tests start none).
struct BackgroundThreads {
    std::function<void(shell::App&)> update_checker;
    std::function<void(shell::App&)> connectivity_watcher;
};

// What the modules above this one hand down: the script every window runs first in its top frame
// (the bridge script) and the command table's list of commands.
struct ProgramParts {
    std::string page_script;
    CommandNames commands;
};

// Reads the settings, opens the offline store, creates the application state, grants the stored
// server, opens the main window "chinh" on its first page, then starts the update checker and
// the connectivity watcher, in that order, on detached threads.
Result<void> setup_application(shell::App& app, ProgramParts parts,
                               const BackgroundThreads& threads = {});

}  // namespace orvane
