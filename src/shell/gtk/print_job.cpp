#include "shell/gtk/print_job.h"

#include <optional>
#include <string>

#include "shell/gtk/ui_thread.h"

namespace orvane::shell::gtk {
namespace {

// Lives as long as the print operation: the engine emits `failed` before `finished`.
struct PrintJob {
    std::function<void(Result<void>)> done;
    std::optional<std::string> failure;
    bool reported = false;

    void report() {
        if (reported) return;
        reported = true;
        if (!done) return;
        if (failure) done(fail(*failure)); else done(Result<void>());
    }
};

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    if (!job->failure)
        job->failure = std::string("In không thành công: ") +
                       (error != nullptr ? error->message : "lỗi không rõ");
}

void on_finished(WebKitPrintOperation*, gpointer data) { static_cast<PrintJob*>(data)->report(); }

void drop_job(gpointer data, GClosure*) { delete static_cast<PrintJob*>(data); }

}  // namespace

Result<void> start_print(WebKitWebView* view, GtkWindow* parent, const PrintRequest& request,
                         std::function<void(Result<void>)> done) {
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    auto* job = new PrintJob{std::move(done), std::nullopt, false};
    g_signal_connect(operation, "failed", G_CALLBACK(on_failed), job);
    // The job is freed with the operation's last handler.
    g_signal_connect_data(operation, "finished", G_CALLBACK(on_finished), job, drop_job,
                          GConnectFlags(0));

    if (request.silent) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        // Left unset, the engine picks the system's default printer.
        if (request.printer) gtk_print_settings_set_printer(settings, request.printer->c_str());
        webkit_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
        webkit_print_operation_print(operation);
        g_object_unref(operation);  // the engine keeps it until the job has finished
        return {};
    }

    // The dialog runs its own loop; start it from a later turn so the caller is not held.
    g_object_ref(parent);
    post_to_ui([operation, parent, job] {
        const auto response = webkit_print_operation_run_dialog(operation, parent);
        if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) job->report();
        g_object_unref(parent);
        g_object_unref(operation);
    });
    return {};
}

}  // namespace orvane::shell::gtk
