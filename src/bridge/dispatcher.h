#pragma once
// The one command handler the shell is given: it matches a command name exactly, takes the
// command's arguments by key, runs its body and answers the page's promise. Its table is the
// program's one list of commands: the permission data and the grants are made from it, and the
// bridge script is checked against it. The shell has already checked that the calling document
// may use the command.

#include "main/commands.h"
#include "shell/shell.h"

namespace orvane::bridge {

// The shell's command handler. True when the name is one of ours: the call has been answered,
// or a task will answer it. False leaves the call unanswered for the shell to refuse.
bool dispatch_command(shell::App& app, shell::Call call);

// Every command of the table, in table order: what the program hands down at start.
CommandNames command_names();

}  // namespace orvane::bridge
