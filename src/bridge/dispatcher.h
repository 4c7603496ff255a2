#pragma once
// The one command handler the shell is given: it matches a command name exactly, takes the
// command's arguments by key, runs its body and answers the page's promise. The shell has
// already checked that the caller's origin may use the command.

#include "shell/shell.h"

namespace orvane::bridge {

// The shell's command handler; passes the call on to dispatch_command.
bool handle_bridge_call(shell::App& app, shell::Call call);

// True when the name is one of ours: the call has been answered, or a task will answer it.
// False leaves the call unanswered for the shell to refuse.
bool dispatch_command(shell::App& app, shell::Call call);

}  // namespace orvane::bridge
