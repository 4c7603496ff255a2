#pragma once
// What the program's windows may show: our own pages and the stored server's pages. Everything
// else goes to the desktop's default handler and the window stays where it was.

#include <string>
#include <string_view>

#include "base/url.h"
#include "shell/shell.h"

namespace orvane {

// data:, blob:, about: and our own scheme.
bool is_internal_url(const url::Url& address);

// Internal, or on exactly the stored server's origin (read anew every time).
bool allow_navigation(shell::App& app, const url::Url& address);

// The navigation handler of every web view: true lets the navigation proceed.
bool handle_navigation(shell::App& app, const std::string& address);

// The new-window handler of every web view: a popup for a page of the stored server, nothing
// (null) for anything else.
shell::WindowHandle handle_new_window(shell::App& app, const shell::NewWindowRequest& request);

// A popup's title follows its page.
void follow_page_title(shell::Window& popup, const std::string& title);

// Hands web, mail and telephone addresses to the system; ignores every other text.
void open_in_browser(std::string_view address);

}  // namespace orvane
