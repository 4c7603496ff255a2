/*
 * Prints the caller's page from a copy of the current settings, taken under the settings lock so
 * the lock is released before printing starts.
 */
#include "bridge/print_page.h"

#include "main/windows.h"

namespace orvane::bridge {

Result<void> print_page(shell::App& app, const shell::WindowHandle& caller, ApplicationState& state,
                        printing::PrinterQueries queries) {
    ApplicationSettings settings;
    {
        std::lock_guard lock(state.current_settings_mutex);
        settings = state.current_settings;
    }
    // Whether the window closes after printing is decided from the caller's label through
    // is_in_window_label.
    printing::PrintJob job{caller, settings.receipt_printer, is_in_window_label(caller->label()),
                           std::move(queries)};
    return printing::request_print(app, std::move(job), settings.print_directly);
}

}  // namespace orvane::bridge
