/*
 * Runs the startup work once the event loop is ready. It finds the user's configuration folder and
 * fills a new application state with the settings file, page script, commands and offline store,
 * then hands that state to the application. first_page picks the main window's page from the
 * stored origin and probes the server only when offline data exists. The main window is then
 * built, and the background bodies start last, so a failed window build leaves them unstarted.
 */
#include "main/setup.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "main/app_state.h"
#include "main/grants.h"
#include "base/product.h"
#include "main/windows.h"
#include "net/server_probe.h"
#include "offline/records.h"
#include "os/folders.h"

namespace orvane {
namespace {

// Passed to server_reachable: 3 s to connect and 3 + 2 = 5 s for the whole request, which the UI
// thread waits through before any window exists.
constexpr int kStartProbeSeconds = 3;

std::string first_page(shell::App& app, ApplicationState& state,
                       const std::optional<std::string>& origin) {
    // Without an origin the setup page opens, and nothing is granted or probed.
    if (!origin) return std::string(kSetupPage);
    grant_server_capability(app, *origin);
    const std::string server = server_page(*origin);
    // A store that failed to open is unset, so it counts as having no offline data.
    const bool has_offline_data =
        state.offline_store && offline::read_stored_package(*state.offline_store).has_value();
    if (!has_offline_data) return server;
    // Only with offline data to work from is the offline page worth a wait for the probe.
    if (net::server_reachable(*origin, kStartProbeSeconds)) return server;
    state.is_online.store(false);
    return std::string(kOfflinePage);
}

// A background thread the system refuses is fatal: the program would run without it unnoticed.
void start_background(shell::App& app, const std::function<void(shell::App&)>& body) {
    if (!body) return;
    try {
        // The body is copied into the thread, which must carry its own copy because it is
        // detached; the application is held by reference.
        std::thread([&app, body] { body(app); }).detach();
    } catch (const std::system_error& error) {
        std::cerr << "failed to spawn thread: " << error.what() << std::endl;
        std::abort();
    }
}

}  // namespace

Result<void> setup_application(shell::App& app, ProgramParts parts,
                               const BackgroundThreads& threads) {
    const auto config = os::config_dir();
    if (!config) return fail("Không tìm thấy thư mục dữ liệu của người dùng.");

    auto state = std::make_shared<ApplicationState>();
    state->settings_file = *config / kBundleIdentifier / "cai-dat.json";
    state->page_script = std::move(parts.page_script);
    state->commands = std::move(parts.commands);
    state->current_settings = read_settings_file(state->settings_file);
    if (auto store = offline::open_offline_store(); store) {
        state->offline_store = std::move(store).value();
    } else {
        // The offline commands then answer that the store is closed; the reason goes to the log.
        std::cerr << "Không mở được kho dữ liệu trên máy: " << store.error() << std::endl;
    }
    // Taken before the move: after it `state` is empty, while the object lives on in the
    // application.
    ApplicationState& shared = *state;
    app.manage(std::move(state));

    shell::WindowOptions options =
        build_app_window(app, std::string(kMainWindowLabel), first_page(app, shared, shared.server_origin()));
    options.title = std::string(kProductName);
    options.inner_size = {1366, 860};
    options.min_inner_size = shell::Size{1024, 640};
    options.maximized = true;
    // On failure the background threads are never started.
    if (auto built = app.build_window(std::move(options)); !built) return built.failure();

    start_background(app, threads.update_checker);
    start_background(app, threads.connectivity_watcher);
    return {};
}

}  // namespace orvane
