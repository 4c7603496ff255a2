/*
 * Collects this computer's name, a hashed identifier, a system description and the program
 * version, and writes them as a JSON record; desktop_information_record gathers each field from
 * the system sources and desktop_information_json serialises the result.
 */
#include "bridge/device_information.h"

#include <charconv>
#include <limits>

#include "base/crypto.h"
#include "base/json.h"
#include "base/text.h"
#include "base/product.h"
#include "os/device.h"

namespace orvane::bridge {
namespace {

constexpr std::string_view kDefaultDeviceName = "Máy tính";

// An optional "+", then digits only, fitting 32 bits.
std::optional<std::uint32_t> build_number(std::string_view text) {
    // One leading '+' is allowed; from_chars alone would refuse it.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t number = 0;
    // The digit loop already refused signs and spaces; from_chars still fails on values past 32
    // bits, such as "4294967296".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // Searching resumes after the inserted text, so a replacement that contains `from` is not
    // matched again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string format_hex16(std::span<const std::uint8_t, 16> bytes) {
    return crypto::hex(bytes);
}

std::string device_identifier_for(std::string_view source) {
    std::string hashed(kDeviceIdentifierPrefix);
    hashed += lower_case(trim_white_space(source));
    // Only the first 16 digest bytes are kept, giving 32 hex digits; trimming and lower-casing
    // first make " ABC " and "abc" one identifier.
    const auto digest = crypto::sha256(crypto::bytes_of(hashed));
    return format_hex16(std::span<const std::uint8_t, 16>(digest.data(), 16));
}

std::string device_name_from(const std::optional<std::string>& computer_name,
                             const std::optional<std::string>& host_name,
                             const std::optional<std::string>& hostname_file) {
    std::optional<std::string> chosen;
    // The first source that is present and valid UTF-8 wins even when empty, so an empty
    // COMPUTERNAME yields the default rather than HOSTNAME; only the file value is trimmed.
    if (computer_name && is_utf8(*computer_name)) {
        chosen = computer_name;
    } else if (host_name && is_utf8(*host_name)) {
        chosen = host_name;
    } else if (hostname_file && is_utf8(*hostname_file)) {
        chosen = trim_white_space(*hostname_file);
    }
    if (!chosen || chosen->empty()) return std::string(kDefaultDeviceName);
    return *chosen;
}

std::string read_device_name() {
    return device_name_from(os::environment_variable("COMPUTERNAME"),
                            os::environment_variable("HOSTNAME"), os::hostname_file());
}

std::string operating_system_text(const os::SystemRelease& release) {
    if (!release.readable) return release.family;
    std::string text = release.product.value_or(release.family);
    const std::string build = release.build.value_or("");
    // A build with any non-digit, such as "22000.1", never triggers the rename, yet its text is
    // still appended as is.
    if (const auto number = build_number(build); number && *number >= 22000) {
        replace_all(text, "Windows 10", "Windows 11");
    }
    if (!build.empty()) text += " (bản dựng " + build + ")";
    return text;
}

DesktopInformation desktop_information_record() {
    // Runs before the hash in device_identifier_for.
    crypto::start();
    DesktopInformation information;
    information.device_name = read_device_name();
    const auto machine = os::machine_identifier();
    // Without a machine identifier the device name is hashed instead, so renaming the computer
    // changes its identifier.
    information.device_identifier =
        device_identifier_for(machine ? *machine : information.device_name);
    information.operating_system = operating_system_text(os::system_release());
    information.application_version = std::string(kProductVersion);
    return information;
}

std::string desktop_information_json(const DesktopInformation& information) {
    return json::write_record({
        {"device_identifier", information.device_identifier},
        {"device_name", information.device_name},
        {"operating_system", information.operating_system},
        {"application_version", information.application_version},
    });
}

}  // namespace orvane::bridge
