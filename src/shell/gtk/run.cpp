// shell::run on GTK: the toolkit, the shared web context, the setup hook and the event loop.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "os/folders.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/drawing.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/invoke_channel.h"
#include "shell/gtk/local_scheme.h"
#include "shell/gtk/ui_thread.h"

namespace orvane::shell {
namespace {

// Profile data of every web view: cookies, storage and cache, under the program's own folder.
Result<WebKitWebContext*> make_web_context(const std::string& bundle_identifier) {
    auto data = os::data_dir();
    if (!data) return fail("Không tìm được thư mục dữ liệu của người dùng.");
    const std::filesystem::path profile = *data / bundle_identifier / "webview";
    const auto manager = gtk::adopt_ref(webkit_website_data_manager_new(
        "base-data-directory", profile.c_str(), "base-cache-directory",
        (profile / "cache").c_str(), nullptr));
    // Without this the engine keeps cookies in memory only.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()),
        (profile / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
    // One site in one window: a moderate memory cache is plenty, where the browser model sizes
    // it for many tabs from the machine's RAM. A smaller disk cache stays: the site starts warm.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    return context;
}

void set_default_icon(const std::vector<std::uint8_t>& png) {
    if (png.empty()) return;
    const auto loader = gtk::adopt_ref(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return;
    const bool read = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
                      gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (read) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_default_icon(icon);
    } else {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
}

struct SetupCall {
    gtk::GtkApp* app;
    SetupHook hook;
};

gboolean run_setup(gpointer data) {
    auto* call = static_cast<SetupCall*>(data);
    if (call->hook) {
        auto done = call->hook(*call->app);
        if (!done) {
            std::fprintf(stderr, "orvane shell: lỗi nghiêm trọng: bước chuẩn bị ứng dụng thất bại: %s\n",
                         done.error().c_str());
            std::fflush(stderr);
            std::abort();
        }
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<int> run(ShellConfig config, CommandHandler handler, SetupHook setup) {
    // A program installed without its web process part could show pages but answer none.
    const auto part = gtk::find_web_process_part();
    if (!part) return part.failure();
    gtk::choose_drawing();
    if (!gtk_init_check(nullptr, nullptr))
        return fail("không khởi động được GTK: không mở được màn hình (DISPLAY)");
    gtk::mark_ui_thread();

    auto context = make_web_context(config.bundle_identifier);
    if (!context) return context.failure();
    gtk::load_web_process_part(*context, *part);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Background threads may still hold the app when the loop ends; it lives to the process end.
    auto* app = new gtk::GtkApp(std::move(config), std::move(handler), *context, loop);
    gtk::register_local_scheme(*context, app->config().pages);
    gtk::watch_downloads(*app, *context);
    // The engine's web process takes longer to start than the setup hook needs to choose the
    // first page: it starts now, and the first window takes it over.
    app->start_spare_view();
    set_default_icon(app->config().default_window_icon_png);

    auto* call = new SetupCall{app, std::move(setup)};
    g_idle_add_full(G_PRIORITY_DEFAULT, run_setup, call,
                    [](gpointer data) { delete static_cast<SetupCall*>(data); });

    gtk::set_loop_accepting(true);
    g_main_loop_run(loop);
    gtk::set_loop_accepting(false);
    // The program ends on its own (its last window closed, an update starts): what the store
    // was handed still happens. A signal that ends the process ends it where it stands.
    app->finish_in_order_work();
    gtk::set_loop_finished();
    return app->exit_code();
}

}  // namespace orvane::shell
