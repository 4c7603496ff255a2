#include "shell/gtk/print_operation.h"

#include <optional>
#include <string>

#include "shell/gtk/gobject_ref.h"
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
    g_autoptr(GtkPaperSize) size = gtk_paper_size_new_custom(
        paper.name.c_str(), paper.name.c_str(), paper.width_mm, paper.height_mm, GTK_UNIT_MM);
    const auto setup = adopt_ref(gtk_page_setup_new());
    gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup.get(), size);
    gtk_page_setup_set_top_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup.get(), 0, GTK_UNIT_MM);
    webkit_print_operation_set_page_setup(operation, setup.get());
}

}  // namespace

Result<void> start_print(WebKitWebView* view, GtkWindow* parent, const PrintRequest& request,
                         std::function<void(Result<void>)> done) {
    // The engine keeps the operation until the job has finished.
    const auto operation = adopt_ref(webkit_print_operation_new(view));
    auto* job = new PendingPrint{std::move(done), std::nullopt, false};
    g_signal_connect(operation.get(), "failed", G_CALLBACK(on_failed), job);
    // The job is freed with the operation's last handler.
    g_signal_connect_data(operation.get(), "finished", G_CALLBACK(on_finished), job, drop_job,
                          GConnectFlags(0));

    if (request.silent) {
        const auto settings = adopt_ref(gtk_print_settings_new());
        // Left unset, the engine picks the system's default printer.
        if (request.printer) gtk_print_settings_set_printer(settings.get(), request.printer->c_str());
        if (request.paper) use_paper(operation.get(), *request.paper);
        webkit_print_operation_set_print_settings(operation.get(), settings.get());
        webkit_print_operation_print(operation.get());
        return {};
    }

    // The dialog runs its own loop; start it from a later turn so the caller is not held.
    post_to_ui([operation, parent = share_ref(parent), job] {
        const auto response = webkit_print_operation_run_dialog(operation.get(), parent.get());
        if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) job->report();
    });
    return {};
}

}  // namespace orvane::shell::gtk
