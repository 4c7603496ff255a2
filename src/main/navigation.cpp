#include "main/navigation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <optional>
#include <tuple>
#include <utility>

#include "base/text.h"
#include "main/app_state.h"
#include "main/windows.h"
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
    const std::optional<std::string> origin = app.state<ApplicationState>().server_origin();
    // An opaque origin serialises as "null", which no stored origin equals.
    return origin && address.origin() == *origin;
}

}  // namespace

bool allow_navigation(shell::App& app, const url::Url& address) {
    return is_internal_url(address) || on_stored_server(app, address);
}

bool allow_top_level(shell::App& app, const url::Url& address, bool by_program) {
    // Whatever a page leads to, a local page at the top answers to its address: a receipt
    // prints, the settings can be saved. Only the program puts one there.
    if (shell::is_local_page(address)) return by_program;
    // A blank or data: page at the top could be filled by whichever page led there.
    if (address.scheme == "about" || address.scheme == "data") return by_program;
    // A blob: has the origin of the page that made it; any other scheme has no such origin.
    return on_stored_server(app, address);
}

bool handle_navigation(shell::App& app, shell::Window& window,
                       const shell::Navigation& navigation) {
    const auto parsed = url::parse(navigation.url);
    if (!parsed) return false;
    if (allow_top_level(app, *parsed, navigation.by_program)) return true;
    // A frame that sends the window elsewhere on a timer uses no click of the user.
    if (navigation.user_gesture) open_from_user(app, window, parsed->href());
    return false;
}

bool PopupBudget::take(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    while (!opened_.empty() && now - opened_.front() >= kPeriod) opened_.pop_front();
    if (opened_.size() >= kWindows) return false;
    opened_.push_back(now);
    return true;
}

namespace {

enum class Requester {
    server,    // the stored server's own document, in a window that shows the stored server
    stranger,  // another origin, or an opaque one
    unknown,   // nothing tells (a link or a form with a target of its own)
};

Requester requester_of(shell::App& app, const shell::NewWindowRequest& request) {
    if (request.requester_origin.empty()) return Requester::unknown;
    const auto origin = url::parse(request.requester_origin);
    // An opaque origin (a sandboxed frame, srcdoc in a sandbox) serialises as "null", which
    // parses as no URL.
    if (!request.opener || !origin || origin->origin() != request.requester_origin ||
        !on_stored_server(app, *origin))
        return Requester::stranger;
    const auto shown = request.opener->url();
    const auto opener = shown ? url::parse(*shown) : std::nullopt;
    return opener && on_stored_server(app, *opener) ? Requester::server : Requester::stranger;
}

bool is_blank_page(const url::Url& address) {
    return address.scheme == "about" && address.path == "blank";
}

}  // namespace

shell::WindowHandle handle_new_window(shell::App& app, const shell::NewWindowRequest& request) {
    const auto parsed = url::parse(request.url);
    if (!parsed) return nullptr;
    const Requester requester = requester_of(app, request);
    // A blank window is only of use to the document that writes into it.
    const bool popup = is_blank_page(*parsed) ? requester == Requester::server
                                              : !is_internal_url(*parsed) && allow_navigation(app, *parsed);
    if (!popup) {
        if (request.opener && request.user_gesture) open_from_user(app, *request.opener, parsed->href());
        return nullptr;
    }
    // A frame of another site, or a sandboxed one, gets no window of the spa's either.
    if (requester == Requester::stranger) return nullptr;
    // What the stored server's pages open on their own never counts against what a page that
    // cannot be told from a stranger opens, and the other way round.
    auto& state = app.state<ApplicationState>();
    PopupBudget& budget = requester == Requester::server ? state.server_popups : state.other_popups;
    if (!request.user_gesture && !budget.take(std::chrono::steady_clock::now())) return nullptr;
    const bool handle = requester == Requester::server;
    // The engine loads the requested page into the window that answers the request; without a
    // handle, as for a link with rel="noopener", the window loads it as the program's.
    shell::WindowOptions options =
        build_app_window(app, next_print_window_label(app), handle ? "about:blank" : parsed->href());
    if (handle) options.related_to = request.opener;
    options.page_may_close = true;
    options.title = "Orvane";
    options.inner_size = {480, 760};
    options.on_title = follow_page_title;
    auto built = app.build_window(std::move(options));
    if (!built || !handle) return nullptr;
    return std::move(built).value();
}

void follow_page_title(shell::Window& popup, const std::string& title) {
    // A popup never passes for one of the program's own windows, however its title is spelled.
    const std::string seen = look_alike_form(title);
    if (seen == look_alike_form(kSettingsTitle) || seen == look_alike_form(kPrintTitle)) return;
    std::ignore = popup.set_title(title);
}

namespace {

constexpr std::array<std::string_view, 5> kMailParameters{"to", "cc", "bcc", "subject", "body"};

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
    for (char& c : decoded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return decoded;
}

}  // namespace

std::string with_mail_parameters_only(std::string_view address) {
    if (!address.starts_with("mailto:")) return std::string(address);
    address = address.substr(0, address.find('#'));
    const std::size_t query = address.find('?');
    if (query == std::string_view::npos) return std::string(address);
    // Whatever else a mail program understands (attach=, insert=, …) could put the user's own
    // files into the mail.
    std::string kept(address.substr(0, query));
    char separator = '?';
    std::string_view rest = address.substr(query + 1);
    while (true) {
        const std::size_t end = rest.find('&');
        const std::string_view parameter = rest.substr(0, end);
        const std::string name = parameter_name(parameter);
        if (std::find(kMailParameters.begin(), kMailParameters.end(), name) != kMailParameters.end()) {
            kept += separator;
            kept += parameter;
            separator = '&';
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return kept;
}

void open_in_browser(shell::App& app, std::string_view address) {
    if (passed_to_system(address)) app.open_uri(with_mail_parameters_only(address));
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

bool open_from_user(shell::App& app, shell::Window& window, std::string_view address) {
    // Only an address that would go uses up the user's click.
    if (!passed_to_system(address) || !window.take_user_activation()) return false;
    open_in_browser(app, address);
    return true;
}

}  // namespace orvane
