#pragma once
// The setup hook: runs once on the UI thread when the event loop is ready, before any window.

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/shell.h"

namespace orvane {

// The bodies of the background threads; each gets the application and never returns. An empty
// one is not started (the hook's own tests start none).
struct BackgroundThreads {
    std::function<void(shell::App&)> update_checker;
    std::function<void(shell::App&)> connectivity_watcher;
};

// Reads the settings, opens the offline store, creates the application state, grants the stored
// server, opens the main window "chinh" on its first page, then starts the update checker and
// the connectivity watcher, in that order, on detached threads. `page_script` is what every
// window runs first in its top frame (the bridge script, which lives above this module).
Result<void> setup_application(shell::App& app, std::string page_script,
                               const BackgroundThreads& threads = {});

}  // namespace orvane
