#include "shell/gtk/web_window.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "shell/gtk/drawing.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/invoke_channel.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/print_operation.h"
#include "shell/gtk/ui_thread.h"

namespace orvane::shell::gtk {
namespace {

constexpr const char* kClosedText = "Cửa sổ đã đóng.";
constexpr const char* kStoppedText = "Ứng dụng đang thoát.";
// How long a click or a key press lets the page hand one address to the desktop.
constexpr std::int64_t kActivationMs = 5000;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string_view without_fragment(std::string_view address) {
    return address.substr(0, address.find('#'));
}

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
}

void destroy_widget(GtkWidget* widget, gpointer) { gtk_widget_destroy(widget); }

// A view being destroyed destroys only its ordinary children. The engine's own (a hidden text
// view that reads key bindings) would stay parented to the dead view and never be freed: some
// 20 KiB of heap for every window closed. Destroyed while the view is whole, they leave it and go.
void release_view(WebKitWebView* view) {
    gtk_container_forall(GTK_CONTAINER(view), destroy_widget, nullptr);
}

// Runs a window operation on the UI thread, failing plainly once the window or the loop is gone.
template <class F>
Result<void> on_ui(const std::atomic<bool>& closed, F operation) {
    auto answer = call_on_ui([&closed, &operation]() -> Result<void> {
        if (closed) return fail(kClosedText);
        return operation();
    });
    if (!answer) return fail(kStoppedText);
    return std::move(*answer);
}

}  // namespace

std::string resolve_window_url(const std::string& url) {
    if (g_uri_peek_scheme(url.c_str()) != nullptr) return url;
    std::string_view path = url;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return std::string(kLocalOrigin) + "/" + std::string(path);
}

Result<std::shared_ptr<WebWindow>> WebWindow::create(GtkApp& app, WindowOptions options) {
    if (options.related_to) {
        auto* opener = dynamic_cast<WebWindow*>(options.related_to.get());
        if (opener == nullptr || opener->closed_ || opener->view_ == nullptr)
            return fail("Cửa sổ mở trang này đã đóng.");
    }
    std::shared_ptr<WebWindow> window(new WebWindow(app, std::move(options)));
    window->build();
    return window;
}

WebWindow::~WebWindow() = default;

void WebWindow::build() {
    content_ = adopt_ref(webkit_user_content_manager_new());
    // The shell's invoke first, so the page's own init script can already use it.
    add_top_frame_script(content_.get(), page_invoke_script());
    if (!options_.init_script.empty()) add_top_frame_script(content_.get(), options_.init_script);

    const auto settings = adopt_ref(webkit_settings_new());
    if (!options_.user_agent.empty())
        webkit_settings_set_user_agent(settings.get(), options_.user_agent.c_str());
    webkit_settings_set_print_backgrounds(settings.get(), TRUE);
    apply_drawing(settings.get());
    // Every request for a window goes through on_new_window, so the engine's own popup
    // blocker would only hide requests from that policy.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
    // A page restored from the back-forward cache gets no response decision, so it would come
    // back without the navigation handler being asked (top_level_policy.h).
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);

    // A popup is related to its opener, so the page that asked gets its handle on it. Its calls
    // still reach the shell as its own: they come as user messages to its own view.
    auto* opener = static_cast<WebWindow*>(options_.related_to.get());
    // The first window shares the web process that the spare view has started; the spare page
    // itself goes at once.
    auto spare = opener == nullptr ? app_.take_spare_view() : GObjectRef<WebKitWebView>();
    WebKitWebView* shares_process = opener != nullptr ? opener->view_ : spare.get();
    // The window takes the new view's floating reference once it holds the view.
    GObject* view =
        shares_process != nullptr
            ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", shares_process,
                                    "user-content-manager", content_.get(), "settings",
                                    settings.get(), nullptr))
            : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                    "user-content-manager", content_.get(), "settings",
                                    settings.get(), nullptr));
    spare.reset();
    view_ = WEBKIT_WEB_VIEW(view);

    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(on_title), this);
    // Before the engine's own handlers: the user's own clicks and keys, never a page's script.
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_user_input), this);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(on_user_input), this);
    g_signal_connect(view_, "touch-event", G_CALLBACK(on_user_input), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
    // The engine's print request does not say which frame asked, so a page's own print() (a
    // frame's, or the top page's kept aside) gets at most the engine's dialog for that frame,
    // and only right after the user's click: only the bridge's print_page, checked like every
    // call, prints silently.
    g_signal_connect(view_, "print", G_CALLBACK(on_print), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.inner_size.width,
                                options_.inner_size.height);
    if (!options_.resizable) {
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        // A fixed window shrinks to its request, so the request carries the size.
        gtk_widget_set_size_request(GTK_WIDGET(view_), options_.inner_size.width,
                                    options_.inner_size.height);
    }
    if (options_.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = options_.min_inner_size->width;
        hints.min_height = options_.min_inner_size->height;
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (options_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    gtk_widget_show_all(window_);
    // The engine loads the requested page into a popup itself, starting from a blank page that
    // is the program's as much as the window is (window.open("") stays on it for the page to fill).
    if (opener == nullptr) load_for_program(resolve_window_url(options_.url));
    else program_load_ = "about:blank";
}

void WebWindow::load_for_program(const std::string& address) {
    program_load_ = address;
    webkit_web_view_load_uri(view_, address.c_str());
}

bool WebWindow::ask_navigation(const char* uri, bool user_gesture) {
    const std::string address = uri != nullptr ? uri : "";
    const bool by_program =
        program_load_ && without_fragment(*program_load_) == without_fragment(address);
    return options_.on_navigation(*this, Navigation{address, by_program, user_gesture});
}

void WebWindow::forget_widgets() {
    closed_ = true;
    if (view_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
        release_view(view_);
    }
    content_.reset();
    window_ = nullptr;
    view_ = nullptr;
    std::lock_guard lock(url_lock_);
    committed_url_.reset();
}

std::optional<std::string> WebWindow::url() const {
    std::lock_guard lock(url_lock_);
    return committed_url_;
}

Result<void> WebWindow::navigate(const std::string& url) {
    return on_ui(closed_, [&]() -> Result<void> {
        load_for_program(resolve_window_url(url));
        return {};
    });
}

Result<void> WebWindow::focus() {
    return on_ui(closed_, [&]() -> Result<void> {
        gtk_window_present(GTK_WINDOW(window_));
        return {};
    });
}

Result<void> WebWindow::set_title(const std::string& title) {
    return on_ui(closed_, [&]() -> Result<void> {
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        return {};
    });
}

Result<void> WebWindow::close() {
    return on_ui(closed_, [&]() -> Result<void> {
        gtk_widget_destroy(window_);
        return {};
    });
}

bool WebWindow::take_user_activation() {
    const std::int64_t at = activated_at_.exchange(0);
    return at != 0 && now_ms() - at <= kActivationMs;
}

void WebWindow::eval(const std::string& script) {
    (void)on_ui(closed_, [&]() -> Result<void> {
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        return {};
    });
}

Result<void> WebWindow::print(const PrintRequest& request,
                              std::function<void(Result<void>)> done) {
    return on_ui(closed_, [&]() -> Result<void> {
        return start_print(view_, GTK_WINDOW(window_), request, std::move(done));
    });
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    // Keep this object alive until the app has let go of it.
    auto keep = window->shared_from_this();
    window->forget_widgets();
    window->app_.window_destroyed(window->options_.label);
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* window = static_cast<WebWindow*>(self);
    const char* uri = webkit_web_view_get_uri(view);
    // An about: page has no answer to decide at (top_level_policy.h): it is decided now, and a
    // refused one (a frame of another site blanking the window to write into it) is replaced
    // at once by the page the window showed before.
    if (window->options_.on_navigation && is_about_address(uri) && !window->ask_navigation(uri)) {
        const auto before = window->url();
        window->program_load_.reset();
        webkit_web_view_stop_loading(view);
        if (before && !is_about_address(before->c_str())) window->load_for_program(*before);
        return;
    }
    window->program_load_.reset();
    std::lock_guard lock(window->url_lock_);
    window->committed_url_ = uri != nullptr ? std::optional<std::string>(uri) : std::nullopt;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (!window->options_.on_navigation) return FALSE;
    return decide_policy(
        [window](const char* uri, bool user_gesture) { return window->ask_navigation(uri, user_gesture); },
        window->gestures_, decision, type);
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri,
                                   GError* error, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (!window->options_.on_navigation) return FALSE;
    const gboolean refused = decide_failed_load(
        [window](const char* uri, bool user_gesture) { return window->ask_navigation(uri, user_gesture); },
        window->gestures_, event, failing_uri, error);
    // A load the program's own replaced fails too; only the program's own failure ends it.
    if (window->program_load_ && failing_uri != nullptr &&
        without_fragment(*window->program_load_) == without_fragment(failing_uri))
        window->program_load_.reset();
    return refused;
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (!window->options_.on_new_window) return nullptr;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The engine does not say which frame asked (nor does the referrer, which a page may
    // withhold); a document's window.open has just said which origin it is.
    NewWindowRequest request{uri != nullptr && *uri != '\0' ? uri : "about:blank",
                             window->shared_from_this(),
                             std::exchange(window->opening_origin_, std::nullopt).value_or(""),
                             webkit_navigation_action_is_user_gesture(action) != FALSE};
    const auto popup = std::dynamic_pointer_cast<WebWindow>(window->options_.on_new_window(request));
    // The popup's view, related to this one, is the page's handle on the new window; the engine
    // takes no other.
    if (!popup || popup->view_ == nullptr || popup->options_.related_to.get() != window)
        return nullptr;
    return GTK_WIDGET(popup->view_);
}

void WebWindow::on_title(WebKitWebView* view, GParamSpec*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (!window->options_.on_title) return;
    const char* title = webkit_web_view_get_title(view);
    window->options_.on_title(*window, title != nullptr ? title : "");
}

gboolean WebWindow::on_user_input(GtkWidget* widget, GdkEvent* event, gpointer self) {
    // Typing is no request to open anything: of the keys, only those that press a button or
    // follow a link count, and not in a text field, where they type a space or end a line.
    if (event->type == GDK_KEY_PRESS) {
        const guint key = event->key.keyval;
        if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_space) return FALSE;
        WebKitEditorState* editor = webkit_web_view_get_editor_state(WEBKIT_WEB_VIEW(widget));
        if (editor != nullptr && webkit_editor_state_is_paste_available(editor)) return FALSE;
    }
    static_cast<WebWindow*>(self)->activated_at_ = now_ms();
    return FALSE;
}

gboolean WebWindow::on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    // True: handled, nothing shown by the engine.
    if (window->options_.on_print && window->options_.on_print(window->shared_from_this())) return TRUE;
    return window->take_user_activation() ? FALSE : TRUE;
}

void WebWindow::on_close(WebKitWebView*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    // As in a browser, a script closes only a window that a page opened: a stray
    // window.close() on the spa's site must not end the program.
    if (!window->options_.page_may_close) return;
    if (window->window_ != nullptr) gtk_widget_destroy(window->window_);
}

void WebWindow::opening(WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kOpeningType))) return;
    gboolean asks = FALSE;
    const char* origin = nullptr;
    g_variant_get(parameters, "(b&s)", &asks, &origin);
    if (asks) opening_origin_ = origin;
    else opening_origin_.reset();
}

gboolean WebWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (g_strcmp0(webkit_user_message_get_name(message), kOpeningMessage) == 0) {
        window->opening(message);
        return TRUE;
    }
    return deliver_invoke(window->app_, window->shared_from_this(), message);
}

}  // namespace orvane::shell::gtk
