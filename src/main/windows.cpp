/*
 * Builds every window's options in one place and holds the small window operations the commands
 * use. Print-window labels come from a counter in the application state. The handlers installed on
 * each window call back into navigation, download and print handling, with the application
 * captured by reference. Printing copies the current settings under their mutex before handing a
 * job to the printing module.
 */
#include "main/windows.h"

#include <mutex>
#include <tuple>
#include <utility>

#include "base/url.h"
#include "base/product.h"
#include "main/app_state.h"
#include "main/download_policy.h"
#include "main/navigation.h"
#include "shell/local_pages.h"

namespace orvane {

namespace {

constexpr std::string_view kPrintWindowPrefix = "in-";

}  // namespace

std::string server_page(std::string_view origin) { return std::string(origin) + "/backoffice"; }

std::string next_print_window_label(shell::App& app) {
    auto& state = app.state<ApplicationState>();
    // fetch_add returns the value before the increment, so with the counter at 0 the label is
    // "in-1" and the counter becomes 1; concurrent callers each get a different number.
    return std::string(kPrintWindowPrefix) + std::to_string(state.print_window_counter.fetch_add(1) + 1);
}

// Any label starting with "in-" counts, whoever chose it.
bool is_print_window_label(std::string_view label) { return label.starts_with(kPrintWindowPrefix); }

shell::WindowOptions build_app_window(shell::App& app, std::string label, std::string url) {
    shell::WindowOptions options;
    options.label = std::move(label);
    options.url = std::move(url);
    options.user_agent = std::string(kUserAgent);
    options.init_script = app.state<ApplicationState>().page_script;
    // The application outlives every window, so the handlers may hold it by reference.
    options.on_navigation = [&app](shell::Window& window, const shell::Navigation& navigation) {
        return handle_navigation(app, window, navigation);
    };
    options.on_new_window = [&app](const shell::NewWindowRequest& request) {
        return handle_new_window(app, request);
    };
    options.on_download = [&app](const std::string& address, const std::string& suggested) {
        return handle_download(app, address, suggested);
    };
    options.on_print = [&app](const shell::WindowHandle& window) {
        return print_filled_popup(app, window);
    };
    return options;
}

Result<void> open_print_window(shell::App& app, const std::string& local_page) {
    shell::WindowOptions options = build_app_window(app, next_print_window_label(app), local_page);
    options.title = std::string(kPrintTitle);
    options.inner_size = {420, 640};
    auto built = app.build_window(std::move(options));
    if (!built) return built.failure();
    return {};
}

Result<void> open_server_site(shell::App& app, const std::string& origin) {
    // Parsing the built address rejects an origin that does not form a valid URL before the main
    // window is touched.
    const auto address = url::parse(server_page(origin));
    if (!address) return fail("Địa chỉ không hợp lệ.");
    const shell::WindowHandle main_window = app.window(kMainWindowLabel);
    if (!main_window) return fail("Không tìm thấy cửa sổ chính.");
    if (auto navigated = main_window->navigate(address->href()); !navigated) {
        return navigated.failure();
    }
    // A failed focus is ignored: the navigation has already happened.
    std::ignore = main_window->focus();
    return {};
}

bool webview_on_local_page(const shell::Window& window) {
    const auto address = window.url();
    return address && shell::is_local_page(*address);
}

Result<void> print_window(shell::App& app, const shell::WindowHandle& window,
                          printing::PrinterQueries queries) {
    ApplicationSettings settings;
    {
        auto& state = app.state<ApplicationState>();
        std::lock_guard lock(state.current_settings_mutex);
        settings = state.current_settings;
    }
    // The third field is true for popups and print windows, which close once printed.
    printing::PrintJob job{window, settings.receipt_printer, is_print_window_label(window->label()),
                           std::move(queries)};
    return printing::request_print(app, std::move(job), settings.print_directly);
}

bool print_filled_popup(shell::App& app, const shell::WindowHandle& window) {
    // Only a popup or print window still on about:blank is handled; every other print() goes to
    // the shell.
    if (!is_print_window_label(window->label()) || window->url() != "about:blank") return false;
    // After the engine's request is answered: the page's print() returns first, as it would
    // from a dialog.
    app.post([&app, window] { std::ignore = print_window(app, window); });
    return true;
}

}  // namespace orvane
