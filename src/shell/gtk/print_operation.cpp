#include "shell/gtk/print_operation.h"

#include <optional>
#include <string>

#include "shell/gtk/ui_thread.h"

namespace orvane::shell::gtk {
namespace {

// Lives as long as the print operation: the engine emits `failed` before `finished`.
struct PendingPrint {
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
    auto* job = static_cast<PendingPrint*>(data);
    if (!job->failure)
        job->failure = std::string("In không thành công: ") +
                       (error != nullptr ? error->message : "lỗi không rõ");
}

void on_finished(WebKitPrintOperation*, gpointer data) { static_cast<PendingPrint*>(data)->report(); }

void drop_job(gpointer data, GClosure*) { delete static_cast<PendingPrint*>(data); }

// Left alone, GTK lays the page out on the locale's paper: a receipt on an 80 mm roll would come
// out as a shrunken A4 sheet.
void use_paper(WebKitPrintOperation* operation, const PaperSize& paper) {
    GtkPaperSize* size = gtk_paper_size_new_custom(paper.name.c_str(), paper.name.c_str(),
                                                   paper.width_mm, paper.height_mm, GTK_UNIT_MM);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup, size);
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);
    gtk_paper_size_free(size);
}

}  // namespace

Result<void> start_print(WebKitWebView* view, GtkWindow* parent, const PrintRequest& request,
                         std::function<void(Result<void>)> done) {
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    auto* job = new PendingPrint{std::move(done), std::nullopt, false};
    g_signal_connect(operation, "failed", G_CALLBACK(on_failed), job);
    // The job is freed with the operation's last handler.
    g_signal_connect_data(operation, "finished", G_CALLBACK(on_finished), job, drop_job,
                          GConnectFlags(0));

    if (request.silent) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        // Left unset, the engine picks the system's default printer.
        if (request.printer) gtk_print_settings_set_printer(settings, request.printer->c_str());
        if (request.paper) use_paper(operation, *request.paper);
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
