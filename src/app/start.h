#pragma once
// The program's entry after the runtime's own start.

#include "main/setup.h"
#include "shell/shell.h"

namespace orvane {

// Builds the configuration on its own thread, then runs the shell's event loop on this thread
// with `handler` answering the pages' calls and the setup hook starting `threads`, until the
// application exits; the process ends inside, with the loop's exit code or an abort.
[[noreturn]] void run_application(shell::CommandHandler handler, BackgroundThreads threads);

}  // namespace orvane
