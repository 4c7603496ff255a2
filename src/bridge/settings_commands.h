#pragma once
// The commands around this machine's settings and the windows that show them: read and save the
// receipt-printer settings, open the settings window, print a test receipt, and bring the main
// window back to the server's site. All run on the UI thread.

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "main/app_state.h"
#include "shell/shell.h"

namespace orvane::bridge {

// The argument `settings` of save_settings.
struct PrinterSettingsInput {
    std::optional<std::string> receipt_printer;  // none: the system's default printer
    bool print_directly = false;
};

// An object (`receipt_printer`, `print_directly`; other keys ignored) or an array of exactly the
// two in that order. Refusals are the JSON reader's texts.
Result<PrinterSettingsInput> read_printer_settings_input(const json::Json& value);

// The SettingsReport: {"settings":{…},"version":"1.1.0","device_name":…}, compact.
std::string read_settings(ApplicationState& state);

// Trims the printer name (blank means the default printer), replaces the two printer settings
// in memory and writes the settings file under the settings lock. A failed write keeps the new
// values in memory and answers the writer's text. The caller has checked the local page.
Result<void> save_settings(ApplicationState& state, const PrinterSettingsInput& input);

// Focuses the settings window, or builds it when there is none.
Result<void> open_settings(shell::App& app);

// A print window on the test receipt, which prints itself.
Result<void> test_print(shell::App& app);

// The main window back to the stored server's "/backoffice".
Result<void> reload_main_window(shell::App& app, ApplicationState& state);

}  // namespace orvane::bridge
