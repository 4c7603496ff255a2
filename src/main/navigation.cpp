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
#include "shell/local_pages.h"

namespace orvane {

bool is_internal_url(const url::Url& address) {
    // The host alone never makes an address internal: http://localhost is somebody's server.
    return address.scheme == "data" || address.scheme == "blob" || address.scheme == "about" ||
           address.scheme == shell::kLocalScheme;
}

namespace {

constexpr std::array<std::string_view, 4> kPassed{"https://", "http://", "mailto:", "tel:"};

bool passed_to_system(std::string_view address) {
    for (std::string_view prefix : kPassed)
        if (address.starts_with(prefix)) return true;
    return false;
}

bool on_stored_server(shell::App& app, const url::Url& address) {
    auto& state = app.state<ApplicationState>();
    std::lock_guard lock(state.current_settings_mutex);
    const std::optional<std::string> origin = stored_server_origin(state.current_settings);
    // An opaque origin serialises as "null", which no stored origin equals.
    return origin && address.origin() == *origin;
}

}  // namespace

bool allow_navigation(shell::App& app, const url::Url& address) {
    return is_internal_url(address) || on_stored_server(app, address);
}

bool allow_top_level(shell::App& app, const shell::Window& window, const url::Url& address,
                     bool by_program) {
    if (shell::is_local_page(address)) return by_program || webview_on_local_page(window);
    // A blank or data: page at the top could be filled by whichever page led there.
    if (address.scheme == "about" || address.scheme == "data") return by_program;
    // A blob: has the origin of the page that made it; any other scheme has no such origin.
    return on_stored_server(app, address);
}

bool handle_navigation(shell::App& app, shell::Window& window,
                       const shell::Navigation& navigation) {
    const auto parsed = url::parse(navigation.url);
    if (!parsed) return false;
    if (allow_top_level(app, window, *parsed, navigation.by_program)) return true;
    open_from_user(window, parsed->href());
    return false;
}

shell::WindowHandle handle_new_window(shell::App& app, const shell::NewWindowRequest& request) {
    const auto parsed = url::parse(request.url);
    if (!parsed) return nullptr;
    if (is_internal_url(*parsed) || !allow_navigation(app, *parsed)) {
        if (request.opener) open_from_user(*request.opener, parsed->href());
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
    if (passed_to_system(address)) os::open_uri(address);
}

std::optional<std::string> external_address(std::string_view text) {
    if (!passed_to_system(text)) return std::nullopt;
    const auto parsed = url::parse(text);
    // Credentials make an address look like another ("https://spa.example@elsewhere").
    if (!parsed || !parsed->username.empty() || !parsed->password.empty()) return std::nullopt;
    std::string canonical = parsed->href();
    if (!passed_to_system(canonical)) return std::nullopt;
    return canonical;
}

bool open_from_user(shell::Window& window, std::string_view address) {
    // Only an address that would go uses up the user's click.
    if (!passed_to_system(address) || !window.take_user_activation()) return false;
    open_in_browser(address);
    return true;
}

}  // namespace orvane
