#include "main/settings_file.h"

#include <array>
#include <string_view>

#include "base/json.h"
#include "os/files.h"

namespace orvane {
namespace {

// Far above any real settings file; a larger one is not ours to read.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

constexpr std::array<std::string_view, 3> kFieldNames{"server_address", "receipt_printer",
                                                      "print_directly"};

// A text-or-null field; `into` stays as it is where the file leaves the field out.
Result<void> read_text_or_null(const std::optional<json::Json>& field, std::optional<std::string>& into) {
    if (!field) return {};
    auto text_or_null = json::as_text_or_null(*field);
    if (!text_or_null) return text_or_null.failure();
    into = std::move(text_or_null).value();
    return {};
}

Result<ApplicationSettings> parse_settings(std::string_view text) {
    auto fields = json::read_record(text, kFieldNames, "struct ApplicationSettings");
    if (!fields) return fields.failure();
    const auto& server = (*fields)[0];
    const auto& printer = (*fields)[1];
    const auto& direct = (*fields)[2];

    ApplicationSettings settings;
    if (auto read = read_text_or_null(server, settings.server_address); !read) return read.failure();
    if (auto read = read_text_or_null(printer, settings.receipt_printer); !read) return read.failure();
    // A readable file that leaves the flag out turns silent printing off; only an unusable file
    // falls back to the default of on.
    settings.print_directly = false;
    if (direct) {
        auto flag = json::as_bool(*direct);
        if (!flag) return flag.failure();
        settings.print_directly = *flag;
    }
    return settings;
}

std::string settings_text(const ApplicationSettings& settings) {
    std::string out;
    out.reserve(128);
    out += "{\n  \"server_address\": ";
    out += json::dump(json::or_null(settings.server_address));
    out += ",\n  \"receipt_printer\": ";
    out += json::dump(json::or_null(settings.receipt_printer));
    out += ",\n  \"print_directly\": ";
    out += settings.print_directly ? "true" : "false";
    out += "\n}";
    return out;
}

}  // namespace

ApplicationSettings default_settings() {
    return ApplicationSettings{.server_address = std::nullopt,
                               .receipt_printer = std::nullopt,
                               .print_directly = true};
}

ApplicationSettings read_settings_file(const std::filesystem::path& path) {
    // A pipe, a device or a huge file in its place must not hold up or swamp the start.
    auto text = os::read_regular_file(path, kMaxSettingsBytes);
    if (!text) return default_settings();
    auto settings = parse_settings(*text);
    // Never a mix of read and default fields: any fault gives the defaults as a whole.
    return settings ? *settings : default_settings();
}

Result<void> save_settings_file(const std::filesystem::path& path,
                                const ApplicationSettings& settings) {
    auto sibling = path;
    sibling += ".tam";
    return os::replace_file(path, sibling, settings_text(settings),
                            {.folder_failure_lead = "Không tạo được thư mục cài đặt: ",
                             .write_failure_lead = "Không lưu được cài đặt: "});
}

}  // namespace orvane
