#pragma once
// One program window: a GtkWindow holding one WebKitWebView, named by its label.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/top_level_policy.h"
#include "shell/shell.h"

namespace orvane::shell::gtk {

class GtkApp;

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
public:
    // UI thread only.
    static Result<std::shared_ptr<WebWindow>> create(GtkApp& app, WindowOptions options);
    ~WebWindow() override;

    std::string label() const override { return options_.label; }
    std::optional<std::string> url() const override;
    Result<void> navigate(const std::string& url) override;
    Result<void> focus() override;
    Result<void> set_title(const std::string& title) override;
    Result<void> close() override;
    bool take_user_activation() override;
    void eval(const std::string& script) override;
    Result<void> print(const PrintRequest& request, std::function<void(Result<void>)> done) override;

    // UI thread only.
    WebKitWebView* web_view() const { return view_; }
    const WindowOptions& options() const { return options_; }

private:
    WebWindow(GtkApp& app, WindowOptions options) : app_(app), options_(std::move(options)) {}
    void build();
    void forget_widgets();
    // Loads an address the program asked for; the handler hears it as the program's.
    void load_for_program(const std::string& address);
    bool ask_navigation(const char* uri, bool user_gesture = false);
    // The page's window.open says which origin asks, or that it has returned.
    void opening(WebKitUserMessage* message);

    static void on_destroy(GtkWidget* widget, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                                   GError* error, gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static void on_title(WebKitWebView* view, GParamSpec* spec, gpointer self);
    static gboolean on_user_input(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_close(WebKitWebView* view, gpointer self);
    static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
    static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);

    GtkApp& app_;
    WindowOptions options_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GObjectRef<WebKitUserContentManager> content_;
    mutable std::mutex url_lock_;
    std::optional<std::string> committed_url_;
    std::atomic<bool> closed_{false};
    // The address the program last asked this window to load, until it is shown or fails.
    std::optional<std::string> program_load_;
    // When the user last clicked or typed in the window (steady clock, ms); 0: used up.
    std::atomic<std::int64_t> activated_at_{0};
    // The origin whose window.open is asking for a new window right now (UI thread).
    std::optional<std::string> opening_origin_;
    NavigationGestures gestures_;
};

// "index.html#cai-dat" and "/mat-mang.html" name embedded pages; anything with a scheme is
// taken as it is.
std::string resolve_window_url(const std::string& url);

}  // namespace orvane::shell::gtk
