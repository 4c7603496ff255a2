#pragma once
// Watching the spa's server: every 10 s a probe; two failures in a row mean it is lost, one
// success that it is back. The main window hears each change through a page callback, and a
// server page that does not acknowledge a loss is replaced by the offline page 4 s later.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace orvane::connectivity {

inline constexpr std::chrono::seconds kWatchPeriod{10};
inline constexpr std::chrono::seconds kSwitchDelay{4};
inline constexpr int kProbeSeconds = 5;
inline constexpr std::uint32_t kFailuresForLoss = 2;

// What the watcher needs from the world; tests give their own.
struct WatcherParts {
    // Can the server at `origin` be reached, connecting within `seconds`?
    std::function<bool(const std::string& origin, int seconds)> probe;
    std::function<void(std::chrono::seconds)> sleep;
    // Runs `work` on a new detached thread; false when the system gives none.
    std::function<bool(std::function<void()> work)> start_thread;
};

// The real probe, sleep and threads.
WatcherParts system_parts();

// The texts evaluated in the main window, by whether it shows one of our own pages. Each tests
// first that its callback exists, so a page without it ignores the news.
std::string_view server_back_text(bool local_page);
std::string_view server_lost_text(bool local_page);

class ConnectivityWatcher {
public:
    ConnectivityWatcher(shell::App& app, WatcherParts parts);

    // Sleeps and runs a cycle, forever.
    [[noreturn]] void run();
    // One probe of the stored server and what follows from it.
    void cycle();

    std::uint32_t failures() const { return failures_; }

private:
    void server_back();
    void server_lost();

    shell::App& app_;
    WatcherParts parts_;
    std::uint32_t failures_ = 0;  // failed probes in a row
};

// The body of the watcher thread the setup hook starts.
[[noreturn]] void connectivity_watcher(shell::App& app);

// The body of the thread started on a loss announced to the server site: after the delay,
// moves the main window to the offline page unless the page acknowledged, the server is back,
// or there is no stored data package to work from.
void show_offline_page_later(shell::App& app, const std::function<void(std::chrono::seconds)>& sleep);

// The main window goes to the offline page and takes the focus; without it, nothing. Failures
// are ignored.
void show_offline_page(shell::App& app);

// The probe on behalf of the offline page.
bool run_connection_probe(const std::string& origin);

// Probes the stored server now and stores the answer as the online flag; false without a usable
// stored address (the flag then stays). The watcher's count and the pages are not touched.
bool offline_check_connection(shell::App& app,
                              const std::function<bool(const std::string& origin)>& probe =
                                  run_connection_probe);

}  // namespace orvane::connectivity
