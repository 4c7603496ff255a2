/*
 * Decides how a window's page is printed: request_print either opens the dialog at once or posts
 * the job to the UI thread, where run_print_job picks the printer, checks its queue and starts a
 * silent print whose completion lands in on_print_completed. Each path that cannot print silently
 * falls back to open_print_dialog, and the results of those fallbacks are dropped.
 */
#include "printing/print_job.h"

#include <tuple>
#include <utility>

namespace orvane::printing {

PrinterQueries system_printer_queries() {
    return {[] { return os::default_printer(); },
            [](const std::string& name) { return os::printer_state(name); },
            [](const std::string& name) { return os::default_media(name); }};
}

Result<void> open_print_dialog(shell::Window& window) {
    shell::PrintRequest request;
    request.silent = false;
    return window.print(request, [](Result<void>) {});
}

Result<void> request_print(shell::App& app, PrintJob job, bool print_directly) {
    if (!print_directly) return open_print_dialog(*job.window);
    // The job is moved into the posted work, so success here means only that it was queued.
    app.post([job = std::move(job)] { run_print_job(job); });
    return {};
}

void run_print_job(const PrintJob& job) {
    const PrinterQueries& queries = job.queries;
    std::optional<std::string> printer = job.receipt_printer;
    // An empty receipt printer counts as none, the same as an unset one.
    if (!printer || printer->empty()) printer = queries.default_printer();
    // The engine reports a job sent to a stopped or refusing queue as printed, so such a queue
    // gets the dialog before anything is sent.
    const os::PrinterState state =
        printer ? queries.state(*printer) : os::PrinterState{};
    if (!state.exists || !state.accepting || state.stopped) {
        std::ignore = open_print_dialog(*job.window);
        return;
    }

    shell::PrintRequest request;
    request.printer = printer;
    request.silent = true;
    request.paper = queries.media(*printer);
    auto started = job.window->print(
        request, [job](Result<void> outcome) { on_print_completed(job, outcome); });
    if (!started) std::ignore = open_print_dialog(*job.window);
}

void on_print_completed(const PrintJob& job, const Result<void>& outcome) {
    if (!outcome) {
        std::ignore = open_print_dialog(*job.window);
        return;
    }
    if (job.close_when_printed) std::ignore = job.window->close();
}

}  // namespace orvane::printing
