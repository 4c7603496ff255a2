#pragma once
// Every window of the program starts here, so that each web view gets the same user agent,
// bridge and navigation policy.

#include <string>
#include <string_view>

#include "base/result.h"
#include "printing/print_job.h"
#include "shell/shell.h"

namespace orvane {

// The main window's label.
inline constexpr std::string_view kMainWindowLabel = "chinh";

// Titles of the program's own windows; a popup's page cannot take them.
inline constexpr std::string_view kSettingsTitle = "Cài đặt ứng dụng Orvane";
inline constexpr std::string_view kPrintTitle = "In thử";

// The program's own pages, as the windows open them.
inline constexpr std::string_view kSetupPage = "index.html#thiet-lap";
inline constexpr std::string_view kOfflinePage = "mat-mang.html";

// The stored server's page the main window shows: `origin` + "/backoffice".
std::string server_page(std::string_view origin);

// The label for the next popup or print window: they are numbered together, "in-1", "in-2", … in
// the order they are asked for. A number is used up even when the window then fails to build.
std::string next_print_window_label(shell::App& app);

// Whether `label` is one next_print_window_label gave: a popup or print window.
bool is_print_window_label(std::string_view label);

// Options for a window on `url` (a path of the embedded pages, or an absolute URL), with the
// application state's page script. The caller sets title, size and flags, then builds it.
shell::WindowOptions build_app_window(shell::App& app, std::string label, std::string url);

// A small window on a local page that prints itself (test receipt, offline receipts).
Result<void> open_print_window(shell::App& app, const std::string& local_page);

// Moves the main window to the server's page and focuses it.
Result<void> open_server_site(shell::App& app, const std::string& origin);

// Whether the window's web view shows one of the program's own pages (shell::is_local_page).
bool webview_on_local_page(const shell::Window& window);

// Prints the window's page as the settings say when it prints (silently on the receipt printer
// with print_directly, else through its print dialog); a popup or print window closes once
// printed. Answers before anything is printed.
Result<void> print_window(shell::App& app, const shell::WindowHandle& window,
                          printing::PrinterQueries queries = printing::system_printer_queries());

// The engine's own print() in a window (the bridge script replaces only the top page's). A popup
// still on the blank page it started on shows what the stored server's page wrote into it, a
// receipt written into window.open(""): it prints as that page's own print would, and the
// answer is true. Any other window's is left to the shell (false).
bool print_filled_popup(shell::App& app, const shell::WindowHandle& window);

}  // namespace orvane
