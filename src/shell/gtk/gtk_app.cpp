/*
 * Implements App for GTK. Windows are built on the UI thread and kept in a label-keyed map guarded
 * by windows_lock_, so other threads can look them up, and when the last window goes the loop ends
 * with code 0. Blocking work goes to a four-worker pool and ordered work to a one-worker lane.
 * exit records the first code and quits the loop, and after that finish_in_order_work lets the
 * lane drain.
 */
#include "shell/gtk/gtk_app.h"

#include <chrono>
#include <utility>

#include "os/browser.h"
#include "shell/gtk/drawing.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/web_window.h"

namespace orvane::shell::gtk {

namespace {
constexpr std::size_t kBlockingWorkers = 4;
// Longer than the store takes to save a large data package.
constexpr std::chrono::seconds kInOrderWorkFinishing{5};
}

GtkApp::GtkApp(ShellConfig config, CommandHandler handler, WebKitWebContext* context,
               GMainLoop* loop)
    : config_(std::move(config)),
      handler_(std::move(handler)),
      context_(context),
      loop_(loop),
      authority_(config_.permissions),
      invoke_(authority_, [this](Call call) { return handler_(*this, std::move(call)); }, *this),
      pool_(kBlockingWorkers),
      lane_(1) {}

GtkApp::~GtkApp() = default;

Result<WindowHandle> GtkApp::build_window(WindowOptions options) {
    // An empty answer means the UI thread no longer runs the build, so the app is exiting.
    auto answer = call_on_ui([this, &options] { return build_on_ui(std::move(options)); });
    if (!answer) return fail("Ứng dụng đang thoát.");
    return std::move(*answer);
}

Result<WindowHandle> GtkApp::build_on_ui(WindowOptions options) {
    if (options.label.empty()) return fail("Cửa sổ cần có nhãn.");
    {
        std::lock_guard lock(windows_lock_);
        if (windows_.contains(options.label))
            return fail("Đã có cửa sổ với nhãn \"" + options.label + "\".");
    }
    // The label is copied here because options is moved into create.
    const std::string label = options.label;
    auto window = WebWindow::create(*this, std::move(options));
    if (!window) return window.failure();
    std::lock_guard lock(windows_lock_);
    windows_.emplace(label, *window);
    return WindowHandle(*window);
}

WindowHandle GtkApp::window(std::string_view label) {
    std::lock_guard lock(windows_lock_);
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

void GtkApp::window_destroyed(const std::string& label) {
    bool last;
    {
        std::lock_guard lock(windows_lock_);
        windows_.erase(label);
        last = windows_.empty();
    }
    if (last) exit(0);
}

std::shared_ptr<WebWindow> GtkApp::window_of(WebKitWebView* view) {
    std::lock_guard lock(windows_lock_);
    for (const auto& [label, window] : windows_)
        if (window->web_view() == view) return window;
    return nullptr;
}

void GtkApp::start_spare_view() {
    if (spare_view_) return;
    const auto settings = adopt_ref(webkit_settings_new());
    apply_drawing(settings.get());
    // A new web view starts with a floating reference; g_object_ref_sink turns it into the one
    // reference that adopt_ref holds.
    spare_view_ = adopt_ref(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings.get(), nullptr))));
    // Only a load makes the engine start the process.
    webkit_web_view_load_uri(spare_view_.get(), "about:blank");
}

GObjectRef<WebKitWebView> GtkApp::take_spare_view() { return std::exchange(spare_view_, {}); }

void GtkApp::post(std::function<void()> work) { post_to_ui(std::move(work)); }

void GtkApp::spawn_blocking(std::function<void()> work) { pool_.spawn(std::move(work)); }

void GtkApp::spawn_in_order(std::function<void()> work) { lane_.spawn(std::move(work)); }

void GtkApp::finish_in_order_work() { lane_.finish(kInOrderWorkFinishing); }

void GtkApp::exit(int code) {
    // The first request decides the code.
    if (exiting_.exchange(true)) return;
    exit_code_ = code;
    set_loop_accepting(false);
    g_main_loop_quit(loop_);
}

Result<void> GtkApp::add_capability(const CapabilitySet& set) { return authority_.add(set); }

void GtkApp::open_uri(std::string_view uri) { os::open_uri(uri); }

}  // namespace orvane::shell::gtk
