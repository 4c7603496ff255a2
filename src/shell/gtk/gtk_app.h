#pragma once
// The running application on GTK: one event loop, one web context shared by every web view,
// the windows by label and the permission authority.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ref.h"
#include "shell/invoke.h"
#include "shell/permissions.h"
#include "shell/shell.h"
#include "shell/worker_pool.h"

namespace orvane::shell::gtk {

class WebWindow;

class GtkApp final : public App {
public:
    GtkApp(ShellConfig config, CommandHandler handler, WebKitWebContext* context, GMainLoop* loop);
    ~GtkApp() override;

    Result<WindowHandle> build_window(WindowOptions options) override;
    WindowHandle window(std::string_view label) override;
    void post(std::function<void()> work) override;
    void spawn_blocking(std::function<void()> work) override;
    void spawn_in_order(std::function<void()> work) override;
    void exit(int code) override;
    Result<void> add_capability(const CapabilitySet& set) override;
    void open_uri(std::string_view uri) override;

    int exit_code() const { return exit_code_; }
    // Once the loop has ended: lets the work handed to spawn_in_order finish, for a few seconds
    // at most, so that what a page had the store do is not lost when the program ends.
    void finish_in_order_work();

    // For the windows, on the UI thread.
    const ShellConfig& config() const { return config_; }
    WebKitWebContext* web_context() const { return context_; }
    InvokeDelivery& invoke() { return invoke_; }
    void window_destroyed(const std::string& label);
    // A view on an empty page, made before any window so that the engine starts its web
    // process early; the first top-level window's view shares that process.
    void start_spare_view();
    // The spare view, once; null afterwards.
    GObjectRef<WebKitWebView> take_spare_view();
    std::shared_ptr<WebWindow> window_of(WebKitWebView* view);

private:
    Result<WindowHandle> build_on_ui(WindowOptions options);

    ShellConfig config_;
    CommandHandler handler_;
    WebKitWebContext* context_;
    GMainLoop* loop_;
    PermissionAuthority authority_;
    InvokeDelivery invoke_;
    WorkerPool pool_;
    WorkerPool lane_;
    std::mutex windows_lock_;
    std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
    std::atomic<int> exit_code_{0};
    std::atomic<bool> exiting_{false};
    GObjectRef<WebKitWebView> spare_view_;
};

}  // namespace orvane::shell::gtk
