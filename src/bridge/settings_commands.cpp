/*
 * Reads and writes the two printer settings held in ApplicationState under current_settings_mutex,
 * and opens the windows around them. read_printer_settings_input turns the page's argument into a
 * PrinterSettingsInput through the JSON record reader. save_settings trims and stores that input,
 * then rewrites the settings file while the lock is still held. read_settings builds its report
 * under the same lock, so it never sees a half-saved pair.
 */
#include "bridge/settings_commands.h"

#include <array>
#include <mutex>
#include <tuple>
#include <utility>

#include "base/text.h"
#include "bridge/device_information.h"
#include "base/product.h"
#include "main/windows.h"

namespace orvane::bridge {
namespace {

constexpr std::array<std::string_view, 2> kInputFields{"receipt_printer", "print_directly"};
constexpr std::string_view kInputName = "struct PrinterSettingsInput";

// fields holds one entry per kInputFields name, in that order, and an entry is empty when its
// field is absent. A missing printer leaves receipt_printer empty, which means the default
// printer. A missing print_directly is refused: a short array gets a length error and an object
// gets a missing-field error.
Result<PrinterSettingsInput> input_from_fields(const json::Json& value,
                                               Result<json::Fields> fields) {
    if (!fields) return fields.failure();
    const auto& printer = (*fields)[0];
    const auto& direct = (*fields)[1];

    PrinterSettingsInput input;
    if (printer) {
        // The printer may be text or null; null leaves receipt_printer empty like an absent field.
        auto text = json::as_text_or_null(*printer);
        if (!text) return text.failure();
        input.receipt_printer = std::move(text).value();
    }
    if (!direct) {
        // The array form has no names to miss: it is short.
        if (value.is_array()) {
            return fail(json::invalid_length(value.size(),
                                             std::string(kInputName) + " with 2 elements"));
        }
        return fail(json::missing_field("print_directly"));
    }
    auto flag = json::as_bool(*direct);
    if (!flag) return flag.failure();
    input.print_directly = *flag;
    return input;
}

}  // namespace

Result<PrinterSettingsInput> read_printer_settings_input(const json::Json& value) {
    return input_from_fields(value, json::read_record(value, kInputFields, kInputName));
}

std::string read_settings(ApplicationState& state) {
    std::lock_guard lock(state.current_settings_mutex);
    const ApplicationSettings& settings = state.current_settings;
    // Written by hand around the inner record: a generic object would sort its keys.
    return "{\"settings\":" +
           json::write_record({
               {"server_address", json::or_null(settings.server_address)},
               {"receipt_printer", json::or_null(settings.receipt_printer)},
               {"print_directly", settings.print_directly},
           }) +
           ",\"version\":" + json::dump(json::Json(std::string(kProductVersion))) +
           ",\"device_name\":" + json::dump(json::Json(read_device_name())) + "}";
}

Result<void> save_settings(ApplicationState& state, const PrinterSettingsInput& input) {
    std::optional<std::string> printer;
    if (input.receipt_printer) {
        // Example: "  Receipt 1 " is stored as "Receipt 1", while a name made only of spaces
        // becomes none, which means the system default.
        std::string trimmed = trim_white_space(*input.receipt_printer);
        if (!trimmed.empty()) printer = std::move(trimmed);
    }
    // Trimming happens before the lock, so only the assignment and the file write hold it.
    std::lock_guard lock(state.current_settings_mutex);
    state.current_settings.receipt_printer = std::move(printer);
    state.current_settings.print_directly = input.print_directly;
    // Held across the write so that readers see either the old file and values or the new ones.
    return save_settings_file(state.settings_file, state.current_settings);
}

Result<void> open_settings(shell::App& app) {
    // The label alone identifies the settings window. When one exists, a focus failure is ignored
    // and success is reported.
    if (const shell::WindowHandle existing = app.window("cai-dat")) {
        std::ignore = existing->focus();
        return {};
    }
    shell::WindowOptions options = build_app_window(app, "cai-dat", "index.html#cai-dat");
    options.title = std::string(kSettingsTitle);
    options.inner_size = {560, 720};
    options.resizable = false;
    auto built = app.build_window(std::move(options));
    if (!built) return built.failure();
    return {};
}

Result<void> test_print(shell::App& app) { return open_print_window(app, "index.html#in-thu"); }

Result<void> reload_main_window(shell::App& app, ApplicationState& state) {
    const std::optional<std::string> origin = state.server_origin();
    // Without a stored server address nothing is opened and the page gets this refusal text.
    if (!origin) return fail("Chưa có địa chỉ phần mềm.");
    return open_server_site(app, *origin);
}

}  // namespace orvane::bridge
