#include "printing/print_job.h"

#include <mutex>
#include <tuple>
#include <utility>

namespace orvane::printing {
namespace {

std::mutex queries_mutex;
PrinterQueries test_queries;

PrinterQueries current_queries() {
    PrinterQueries queries;
    {
        std::lock_guard lock(queries_mutex);
        queries = test_queries;
    }
    if (!queries.default_printer) queries.default_printer = [] { return os::default_printer(); };
    if (!queries.state) queries.state = [](const std::string& name) { return os::printer_state(name); };
    if (!queries.media) queries.media = [](const std::string& name) { return os::default_media(name); };
    return queries;
}

bool is_print_window_label(const std::string& label) { return label.starts_with("in-"); }

}  // namespace

void set_printer_queries_for_tests(PrinterQueries queries) {
    std::lock_guard lock(queries_mutex);
    test_queries = std::move(queries);
}

Result<void> open_print_dialog(shell::Window& window) {
    shell::PrintRequest request;
    request.silent = false;
    return window.print(request, [](Result<void>) {});
}

Result<void> request_print(shell::App& app, const shell::WindowHandle& caller,
                           std::optional<std::string> receipt_printer, bool print_directly) {
    if (!print_directly) return open_print_dialog(*caller);
    PrintJob job{caller, std::move(receipt_printer), is_print_window_label(caller->label())};
    app.post([job = std::move(job)] { run_print_job(job); });
    return {};
}

void run_print_job(const PrintJob& job) {
    const PrinterQueries queries = current_queries();
    std::optional<std::string> printer = job.receipt_printer;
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
    if (job.is_print_window) std::ignore = job.window->close();
}

}  // namespace orvane::printing
