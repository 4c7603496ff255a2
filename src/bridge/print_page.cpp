#include "bridge/print_page.h"

#include "printing/print_job.h"

namespace orvane::bridge {

Result<void> print_page(shell::App& app, const shell::WindowHandle& caller,
                        ApplicationState& state) {
    ApplicationSettings settings;
    {
        std::lock_guard lock(state.current_settings_mutex);
        settings = state.current_settings;
    }
    return printing::request_print(app, caller, settings.receipt_printer,
                                   settings.print_directly);
}

}  // namespace orvane::bridge
