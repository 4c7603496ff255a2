#pragma once
// What the program's windows may show: our own pages and the stored server's pages. Everything
// else goes to the desktop's default handler and the window stays where it was.

#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "shell/shell.h"

namespace orvane {

// data:, blob:, about: and our own scheme.
bool is_internal_url(const url::Url& address);

// Internal, or on exactly the stored server's origin (read anew every time).
bool allow_navigation(shell::App& app, const url::Url& address);

// Whether a window's top-level page may go to `address`. Beyond the allowed addresses: our own
// pages only when the program or one of our pages leads there; about: and data: only as the
// program's (a window's first blank page); a blob: only of the stored server's origin.
bool allow_top_level(shell::App& app, const shell::Window& window, const url::Url& address,
                     bool by_program);

// The navigation handler of every web view: true lets the navigation proceed.
bool handle_navigation(shell::App& app, shell::Window& window,
                       const shell::Navigation& navigation);

// The new-window handler of every web view: a popup for a page of the stored server, nothing
// (null) for anything else.
shell::WindowHandle handle_new_window(shell::App& app, const shell::NewWindowRequest& request);

// A popup's title follows its page.
void follow_page_title(shell::Window& popup, const std::string& title);

// Hands web, mail and telephone addresses to the system; ignores every other text.
void open_in_browser(std::string_view address);

// A mailto: address without its attach= and attachment= parameters; anything else unchanged.
std::string without_mail_attachments(std::string_view address);

// What `open_external` hands on: an http, https, mailto or tel address (the scheme written in
// lower case), parsed and written out again; none for anything else or one with credentials.
std::optional<std::string> external_address(std::string_view text);

// open_in_browser, only right after the user clicked or typed in `window`: a page cannot send
// the desktop addresses on its own. Answers whether the address went.
bool open_from_user(shell::Window& window, std::string_view address);

}  // namespace orvane
