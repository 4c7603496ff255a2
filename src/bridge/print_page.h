#pragma once
// The command behind every page's print.

#include "base/result.h"
#include "main/app_state.h"
#include "printing/print_job.h"
#include "shell/shell.h"

namespace orvane::bridge {

// Reads the printer settings anew and prints the caller's page: silently when print_directly is
// set, otherwise through its print dialog. A popup or print window closes once printed. Answers
// before anything is printed; the outcome is never reported to the page.
Result<void> print_page(shell::App& app, const shell::WindowHandle& caller, ApplicationState& state,
                        printing::PrinterQueries queries = printing::system_printer_queries());

}  // namespace orvane::bridge
