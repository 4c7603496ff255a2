#include "bridge/connect_server.h"

#include <future>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "main/app_state.h"
#include "main/grants.h"
#include "main/server_address.h"
#include "main/settings_file.h"
#include "main/windows.h"
#include "update/release_manifest.h"

namespace orvane::bridge {
namespace {

Result<std::string> adopt_server(shell::App& app, const std::string& origin,
                                 const std::string& caller_label) {
    auto& state = app.state<ApplicationState>();
    {
        std::lock_guard lock(state.current_settings_mutex);
        state.current_settings.server_address = origin;
        if (auto saved = save_settings_file(state.settings_file, state.current_settings); !saved) {
            return saved.failure();
        }
    }
    grant_server_capability(app, origin);
    if (auto opened = open_server_site(app, origin); !opened) return opened.failure();
    if (caller_label != kMainWindowLabel) {
        if (const shell::WindowHandle window = app.window(caller_label))
            std::ignore = window->close();
    }
    return origin;
}

}  // namespace

Result<std::string> connect_server(shell::App& app, const shell::WindowHandle& caller,
                                   const std::string& address) {
    auto origin = normalize_server_address(address);
    if (!origin) return origin.failure();
    if (auto release = update::fetch_release_information(*origin); !release) return release.failure();

    // One adoption at a time, in the order the checks finished: overlapping calls then never
    // leave the stored server and the page in the main window disagreeing.
    auto adopted = std::make_shared<std::promise<Result<std::string>>>();
    std::future<Result<std::string>> answer = adopted->get_future();
    app.post([&app, adopted, origin = *origin, label = caller->label()] {
        adopted->set_value(adopt_server(app, origin, label));
    });
    try {
        return answer.get();
    } catch (const std::future_error&) {
        // The event loop ended before it got to the adoption.
        return fail("Ứng dụng đang đóng; chưa đổi được địa chỉ phần mềm.");
    }
}

}  // namespace orvane::bridge
