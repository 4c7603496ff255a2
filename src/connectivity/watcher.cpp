/*
 * Runs the connectivity loop: each period it probes the stored server and counts failures in a
 * row. It flips ApplicationState's is_online flag on the first success after a loss, or after two
 * failures in a row. Each flip is announced to the main window by posting a script to the UI
 * thread, chosen by whether the window shows a local page. A loss announced to a server page also
 * clears banner_acknowledged and starts a detached thread that, after the switch delay, moves the
 * window to the offline page unless the page acknowledged or the server came back.
 * offline_check_connection lets pages probe on demand.
 */
#include "connectivity/watcher.h"

#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "main/app_state.h"
#include "main/windows.h"
#include "net/server_probe.h"
#include "offline/records.h"

namespace orvane::connectivity {
namespace {

// The shell runs window requests on the UI thread; a watcher thread hands them over and goes on
// without waiting for their effect, so a busy window never holds up the next probe.
void post_eval(shell::App& app, shell::WindowHandle window, std::string_view script) {
    // The script is copied into a std::string because the view passed in need not outlive the
    // posted task.
    app.post([window = std::move(window), script = std::string(script)] { window->eval(script); });
}

bool start_detached(std::function<void()> work) {
    try {
        // std::thread's constructor throws std::system_error when no thread can be started, and
        // that becomes false here.
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

WatcherParts system_parts() {
    return WatcherParts{
        .probe = net::server_reachable,
        .sleep = [](std::chrono::seconds period) { std::this_thread::sleep_for(period); },
        .start_thread = start_detached,
    };
}

std::string_view server_back_text(bool local_page) {
    return local_page ? "window.__orvaneKetNoi && window.__orvaneKetNoi(true)"
                      : "window.__orvaneCoMang && window.__orvaneCoMang()";
}

std::string_view server_lost_text(bool local_page) {
    return local_page ? "window.__orvaneKetNoi && window.__orvaneKetNoi(false)"
                      : "window.__orvaneMatMang && window.__orvaneMatMang()";
}

ConnectivityWatcher::ConnectivityWatcher(shell::App& app, WatcherParts parts)
    : app_(app), parts_(std::move(parts)) {}

void ConnectivityWatcher::run() {
    for (;;) {
        parts_.sleep(kWatchPeriod);
        cycle();
    }
}

void ConnectivityWatcher::cycle() {
    const auto origin = app_.state<ApplicationState>().server_origin();
    // Without a stored server address the cycle does nothing, and the failure count keeps its
    // value.
    if (!origin) return;
    if (parts_.probe(*origin, kProbeSeconds)) {
        failures_ = 0;
        server_back();
    } else {
        // Saturating count. Example: fail, fail makes it 2 and calls server_lost. A third failure
        // calls server_lost again, which returns at once because the flag is already false.
        if (failures_ < UINT32_MAX) ++failures_;
        if (failures_ >= kFailuresForLoss) server_lost();
    }
}

void ConnectivityWatcher::server_back() {
    auto& state = app_.state<ApplicationState>();
    // Only a change is announced: repeated successes while online post nothing.
    if (state.is_online.load()) return;
    state.is_online.exchange(true);
    const shell::WindowHandle main_window = app_.window(kMainWindowLabel);
    if (!main_window) return;
    post_eval(app_, main_window, server_back_text(webview_on_local_page(*main_window)));
}

void ConnectivityWatcher::server_lost() {
    auto& state = app_.state<ApplicationState>();
    if (!state.is_online.load()) return;
    state.is_online.exchange(false);
    const shell::WindowHandle main_window = app_.window(kMainWindowLabel);
    if (!main_window) return;
    if (webview_on_local_page(*main_window)) {
        post_eval(app_, main_window, server_lost_text(true));
        return;
    }
    // Cleared before the script runs, so each loss needs its own acknowledgement before
    // show_offline_page_later decides.
    state.banner_acknowledged.exchange(false);
    post_eval(app_, main_window, server_lost_text(false));
    // A thread the system refuses costs only this loss's switch; the banner is up either way.
    std::ignore = parts_.start_thread([&app = app_, sleep = parts_.sleep] {
        show_offline_page_later(app, sleep);
    });
}

void connectivity_watcher(shell::App& app) {
    ConnectivityWatcher(app, system_parts()).run();
}

void show_offline_page_later(shell::App& app,
                             const std::function<void(std::chrono::seconds)>& sleep) {
    sleep(kSwitchDelay);
    const auto& state = app.state<ApplicationState>();
    // Checked only after kSwitchDelay, so an acknowledgement or a recovery during the wait cancels
    // the switch.
    if (state.banner_acknowledged.load() || state.is_online.load()) return;
    // A missing store, or one with no stored data package to read, also cancels the switch.
    if (!state.offline_store || !offline::read_stored_package(*state.offline_store)) return;
    app.post([&app] { show_offline_page(app); });
}

void show_offline_page(shell::App& app) {
    const shell::WindowHandle main_window = app.window(kMainWindowLabel);
    if (!main_window) return;
    std::ignore = main_window->navigate(std::string(kOfflinePage));
    std::ignore = main_window->focus();
}

bool run_connection_probe(const std::string& origin) {
    return net::server_reachable(origin, kProbeSeconds);
}

bool offline_check_connection(shell::App& app,
                              const std::function<bool(const std::string& origin)>& probe) {
    auto& state = app.state<ApplicationState>();
    const auto origin = state.server_origin();
    if (!origin) return false;
    const bool reachable = probe(*origin);
    // The flag is overwritten without the watcher's change checks, so no page callback is posted
    // and the watcher's failure count is not touched.
    state.is_online.exchange(reachable);
    return reachable;
}

}  // namespace orvane::connectivity
