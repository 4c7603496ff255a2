// The program as it ships, with two additions for the end-to-end tests, which need a page of
// their own on the local origin (the program's own pages cannot be scripted from outside):
//   ORVANE_TEST_PAGES       folder whose files are served at orvane://localhost/ beside the
//                           program's pages
//   ORVANE_TEST_LOCAL_PAGE  after the program's setup, a window "thu" opens on this local page
//   ORVANE_TEST_UI_LATENCY  file that gets "<unix ms> <ms>" for every piece of work that waited
//                           more than 4 ms for the UI thread (a probe posts one every 2 ms)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "host_start.h"
#include "bridge/bridge_script.h"
#include "bridge/dispatcher.h"
#include "connectivity/watcher.h"
#include "main/app_config.h"
#include "main/embedded_pages.h"
#include "main/setup.h"
#include "main/windows.h"
#include "net/http_client.h"
#include "shell/shell.h"

namespace shell = orvane::shell;

namespace {

using test_host::env;

shell::EmbeddedPages pages_with_test_pages() {
    shell::EmbeddedPages pages = orvane::embedded_pages();
    test_host::add_pages(pages, env("ORVANE_TEST_PAGES"));
    return pages;
}

// How long work posted to the UI thread waits before it runs: the stalls that a user would feel.
void start_ui_latency_probe(shell::App& app, const char* file) {
    std::thread([&app, out = std::make_shared<std::ofstream>(file, std::ios::app)] {
        using clock = std::chrono::steady_clock;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            auto done = std::make_shared<std::atomic<bool>>(false);
            const auto posted = clock::now();
            app.post([out, posted, done] {
                const double waited = std::chrono::duration<double, std::milli>(clock::now() - posted).count();
                if (waited > 4.0) {
                    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch());
                    *out << wall.count() << ' ' << waited << std::endl;
                }
                done->store(true);
            });
            while (!done->load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }).detach();
}

orvane::Result<void> setup(shell::App& app) {
    if (const char* file = env("ORVANE_TEST_UI_LATENCY")) start_ui_latency_probe(app, file);
    const orvane::BackgroundThreads threads{.update_checker = {},
                                            .connectivity_watcher = orvane::connectivity::connectivity_watcher};
    const orvane::ProgramParts parts{orvane::bridge::bridge_script(), orvane::bridge::command_names()};
    if (auto done = orvane::setup_application(app, parts, threads); !done) return done;
    const char* page = env("ORVANE_TEST_LOCAL_PAGE");
    if (page == nullptr) return {};
    shell::WindowOptions options = orvane::build_app_window(app, "thu", page);
    options.title = "Trang thử";
    auto built = app.build_window(std::move(options));
    if (!built) return orvane::fail(built.error());
    return {};
}

}  // namespace

int main() {
    orvane::net::init_http();
    auto config = orvane::build_application_configuration(pages_with_test_pages(), orvane::application_icon_png(),
                                                          orvane::bridge::command_names());
    auto code = shell::run(orvane::shell_config(std::move(config)), orvane::bridge::dispatch_command, setup);
    if (!code) {
        std::cerr << code.error() << std::endl;
        return 1;
    }
    std::fflush(nullptr);
    std::_Exit(*code);
}
