#include "main/navigation.h"

#include <array>
#include <cctype>
#include <chrono>
#include <deque>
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
    // A frame that sends itself to a mail or phone address on a timer uses no click of the user.
    if (navigation.user_gesture) open_from_user(window, parsed->href());
    return false;
}

namespace {

// Whether the document that asked for a window is the stored server's, in a window that shows
// the stored server: only such a page gets a handle on the new window.
bool asked_by_the_server(shell::App& app, const shell::NewWindowRequest& request) {
    const auto requester = url::parse(request.requester);
    if (!request.opener || !requester || !on_stored_server(app, *requester)) return false;
    const auto shown = request.opener->url();
    const auto opener = shown ? url::parse(*shown) : std::nullopt;
    return opener && on_stored_server(app, *opener);
}

// Popups a page opens on its own, without the user's click: a few, not a flood.
constexpr std::size_t kPopupsWithoutGesture = 3;
constexpr std::chrono::seconds kPopupWindow{10};

bool popup_without_gesture_allowed() {
    static std::mutex mutex;
    static std::deque<std::chrono::steady_clock::time_point> opened;
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    while (!opened.empty() && now - opened.front() >= kPopupWindow) opened.pop_front();
    if (opened.size() >= kPopupsWithoutGesture) return false;
    opened.push_back(now);
    return true;
}

}  // namespace

shell::WindowHandle handle_new_window(shell::App& app, const shell::NewWindowRequest& request) {
    const auto parsed = url::parse(request.url);
    if (!parsed) return nullptr;
    if (is_internal_url(*parsed) || !allow_navigation(app, *parsed)) {
        if (request.opener && request.user_gesture) open_from_user(*request.opener, parsed->href());
        return nullptr;
    }
    // A frame of another site (or one that hides who it is) gets no window it could write into.
    if (!asked_by_the_server(app, request)) return nullptr;
    if (!request.user_gesture && !popup_without_gesture_allowed()) return nullptr;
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
    // A popup never passes for one of the program's own windows.
    if (title == kSettingsTitle || title == kPrintTitle) return;
    std::ignore = popup.set_title(title);
}

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A query parameter's name as a mail program reads it: percent-decoded, in lower case.
std::string parameter_name(std::string_view parameter) {
    const std::string_view name = parameter.substr(0, parameter.find('='));
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
            decoded += static_cast<char>(std::stoi(std::string(name.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    for (char& c : decoded) c = lower_ascii(c);
    return decoded;
}

}  // namespace

std::string without_mail_attachments(std::string_view address) {
    const std::size_t query = address.find('?');
    if (!address.starts_with("mailto:") || query == std::string_view::npos) return std::string(address);
    // A mail program would attach a file of the user's that the page names.
    std::string kept(address.substr(0, query));
    char separator = '?';
    std::string_view rest = address.substr(query + 1);
    while (true) {
        const std::size_t end = rest.find('&');
        const std::string_view parameter = rest.substr(0, end);
        const std::string name = parameter_name(parameter);
        if (!parameter.empty() && name != "attach" && name != "attachment") {
            kept += separator;
            kept += parameter;
            separator = '&';
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return kept;
}

void open_in_browser(std::string_view address) {
    if (passed_to_system(address)) os::open_uri(without_mail_attachments(address));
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
