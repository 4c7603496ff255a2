#pragma once
// Printing a window's page: silently on the receipt printer, or through the web view's own
// print dialog whenever a silent print cannot start or does not succeed.

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "os/printers.h"
#include "shell/shell.h"

namespace orvane::printing {

// What the print system says about its queues; unit tests answer in its place.
struct PrinterQueries {
    std::function<std::optional<std::string>()> default_printer;
    std::function<os::PrinterState(const std::string&)> state;
    std::function<std::optional<PaperSize>(const std::string&)> media;
};

// The print system's own answers.
PrinterQueries system_printer_queries();

struct PrintJob {
    shell::WindowHandle window;
    std::optional<std::string> receipt_printer;  // none or empty: the system's default printer
    bool close_when_printed = false;             // a window opened to print: done once printed
    PrinterQueries queries = system_printer_queries();
};

// print_directly false: the dialog at once. True: `job` posted to the UI thread.
// Answers only a failure to ask for the dialog; the print's outcome is never reported.
Result<void> request_print(shell::App& app, PrintJob job, bool print_directly);

// UI thread. Prints silently when the printer is there and takes jobs, else opens the dialog.
void run_print_job(const PrintJob& job);

// UI thread. A failure opens the dialog; a success closes a window opened to print.
void on_print_completed(const PrintJob& job, const Result<void>& outcome);

// The web view's own dialog for its page; never the page's window.print.
Result<void> open_print_dialog(shell::Window& window);

}  // namespace orvane::printing
