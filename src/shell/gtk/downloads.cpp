/*
 * Hooks each download the shared web context starts. On its decide-destination signal, the owning
 * window's on_download handler names the file, and any other outcome cancels the download.
 */
#include "shell/gtk/downloads.h"

#include <optional>
#include <string>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/web_window.h"

namespace orvane::shell::gtk {
namespace {

gboolean decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
    auto& app = *static_cast<GtkApp*>(data);
    std::optional<std::string> file;
    WebKitWebView* view = webkit_download_get_web_view(download);
    const auto window = view != nullptr ? app.window_of(view) : nullptr;
    // A view that belongs to no window, or a window without a handler, leaves file empty, so the
    // download is cancelled below.
    if (window && window->options().on_download) {
        const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
        file = window->options().on_download(uri != nullptr ? uri : "",
                                             suggested_name != nullptr ? suggested_name : "");
    }
    // A path that cannot be turned into a file URI is cancelled as well.
    g_autofree gchar* destination = file ? g_filename_to_uri(file->c_str(), nullptr, nullptr) : nullptr;
    if (destination == nullptr) {
        webkit_download_cancel(download);
        // TRUE tells the engine the destination was decided here.
        return TRUE;
    }
    // The file was made empty for this download a moment ago: it is ours to fill.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination);
    return TRUE;
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer app) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), app);
}

}  // namespace

void watch_downloads(GtkApp& app, WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(download_started), &app);
}

}  // namespace orvane::shell::gtk
