#pragma once
// The setup hook: runs once on the UI thread when the event loop is ready, before any window.

#include "base/result.h"
#include "shell/shell.h"

namespace orvane {

// Reads the settings, opens the offline store, creates the application state, grants the stored
// server and opens the main window "chinh" on its first page.
Result<void> setup_application(shell::App& app);

}  // namespace orvane
