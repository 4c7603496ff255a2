#pragma once
// Every window of the program starts here, so that each web view gets the same user agent,
// bridge and navigation policy.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"

namespace orvane {

// Numbers popups and print windows together: "in-1", "in-2", … in the order they are asked for.
// A number is used up even when the window then fails to build.
extern std::atomic<std::uint32_t> in_window_counter;

// The label for the next popup or print window.
std::string next_in_window_label();

// Options for a window on `url` (a path of the embedded pages, or an absolute URL), with the
// application state's page script. The caller sets title, size and flags, then builds it.
shell::WindowOptions build_app_window(shell::App& app, std::string label, std::string url);

// A small window on a local page that prints itself (test receipt, offline receipts).
Result<void> open_print_window(shell::App& app, const std::string& local_page);

// Moves the main window to the server's "/backoffice" page and focuses it.
Result<void> open_server_site(shell::App& app, const std::string& origin);

// Whether the window's web view shows one of the program's own pages (shell::is_local_page).
bool webview_on_local_page(const shell::Window& window);

}  // namespace orvane
