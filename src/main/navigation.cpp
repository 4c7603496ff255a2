#include "main/navigation.h"

#include <array>
#include <tuple>
#include <mutex>
#include <optional>
#include <utility>

#include "main/app_state.h"
#include "main/server_address.h"
#include "main/windows.h"
#include "os/browser.h"

namespace orvane {

bool is_internal_url(const url::Url& address) {
    // The host alone never makes an address internal: http://localhost is somebody's server.
    return address.scheme == "data" || address.scheme == "blob" || address.scheme == "about" ||
           address.scheme == shell::kLocalScheme;
}

bool allow_navigation(shell::App& app, const url::Url& address) {
    if (is_internal_url(address)) return true;
    auto& state = app.state<ApplicationState>();
    std::lock_guard lock(state.current_settings_mutex);
    const std::optional<std::string> origin = stored_server_origin(state.current_settings);
    // An opaque origin serialises as "null", which no stored origin equals.
    return origin && address.origin() == *origin;
}

bool handle_navigation(shell::App& app, const std::string& address) {
    const auto parsed = url::parse(address);
    if (!parsed) return false;
    if (allow_navigation(app, *parsed)) return true;
    open_in_browser(parsed->href());
    return false;
}

shell::WindowHandle handle_new_window(shell::App& app, const shell::NewWindowRequest& request) {
    const auto parsed = url::parse(request.url);
    if (!parsed) return nullptr;
    if (is_internal_url(*parsed) || !allow_navigation(app, *parsed)) {
        open_in_browser(parsed->href());
        return nullptr;
    }
    shell::WindowOptions options = build_app_window(app, next_in_window_label(), "about:blank");
    // The engine loads the requested page into the window that answers the request; the shell
    // places it where the page asked.
    options.related_to = request.opener;
    options.title = "Orvane";
    options.inner_size = {480, 760};
    options.on_title = follow_page_title;
    auto built = app.build_window(std::move(options));
    if (!built) return nullptr;
    return std::move(built).value();
}

void follow_page_title(shell::Window& popup, const std::string& title) {
    std::ignore = popup.set_title(title);
}

void open_in_browser(std::string_view address) {
    static constexpr std::array<std::string_view, 4> kPassed{"https://", "http://", "mailto:", "tel:"};
    for (std::string_view prefix : kPassed) {
        if (address.starts_with(prefix)) {
            os::open_uri(address);
            return;
        }
    }
}

}  // namespace orvane
