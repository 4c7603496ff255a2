#pragma once
// What the program's windows may show: our own pages and the stored server's pages. Everything
// else goes to the desktop's default handler and the window stays where it was.

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "shell/shell.h"

namespace orvane {

// Windows that pages open without the user's click: far more than a page opens on purpose,
// few enough to stop one that opens them in a loop.
class PopupBudget {
public:
    static constexpr std::size_t kWindows = 30;
    static constexpr std::chrono::seconds kPeriod{60};

    // Whether one more window may open at `now`; it is counted when it may.
    bool take(std::chrono::steady_clock::time_point now);

private:
    std::mutex mutex_;
    std::deque<std::chrono::steady_clock::time_point> opened_;
};

// data:, blob:, about: and our own scheme.
bool is_internal_url(const url::Url& address);

// Internal, or on exactly the stored server's origin (read anew every time).
bool allow_navigation(shell::App& app, const url::Url& address);

// Whether a window's top-level page may go to `address`. Beyond the allowed addresses: our own
// pages, about: and data: only as the program's (a window's first page, Window::navigate);
// a blob: only of the stored server's origin.
bool allow_top_level(shell::App& app, const url::Url& address, bool by_program);

// The navigation handler of every web view: true lets the navigation proceed.
bool handle_navigation(shell::App& app, shell::Window& window,
                       const shell::Navigation& navigation);

// The new-window handler of every web view. The stored server's own document gets a popup with
// its handle on it, for a page of the stored server or a blank page to fill; a request nothing
// tells the origin of gets a window on a page of the stored server, without a handle; anything
// else gets no window (null).
shell::WindowHandle handle_new_window(shell::App& app, const shell::NewWindowRequest& request);

// A popup's title follows its page, unless it looks like the title of one of the program's own
// windows.
void follow_page_title(shell::Window& popup, const std::string& title);

// Hands web, mail and telephone addresses to the desktop through the shell; ignores every other
// text.
void open_in_browser(shell::App& app, std::string_view address);

// A mailto: address with only the parameters a mail needs (to, cc, bcc, subject, body, by their
// percent-decoded names in any case) and no fragment; anything else unchanged.
std::string with_mail_parameters_only(std::string_view address);

// What `open_external` hands on: an http, https, mailto or tel address (the scheme written in
// lower case), parsed and written out again; none for anything else or one with credentials.
std::optional<std::string> external_address(std::string_view text);

// open_in_browser, only right after the user clicked or typed in `window`: a page cannot send
// the desktop addresses on its own. Answers whether the address went.
bool open_from_user(shell::App& app, shell::Window& window, std::string_view address);

}  // namespace orvane
