#include "bridge/device_information.h"

#include <sodium.h>
#include <unicode/ustring.h>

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

// None when the bytes are not well-formed UTF-8.
std::optional<std::u16string> to_utf16(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

bool is_utf8(std::string_view text) { return to_utf16(text).has_value(); }

// Full Unicode lower-case mapping in the root locale; text that is not UTF-8 is left as it is.
std::string to_lower(std::string_view text) {
    const auto wide = to_utf16(text);
    if (!wide) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = u_strToLower(nullptr, 0, wide->data(),
                                        static_cast<int32_t>(wide->size()), "", &status);
    std::u16string lower(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    u_strToLower(lower.data(), needed, wide->data(), static_cast<int32_t>(wide->size()), "",
                 &status);
    if (U_FAILURE(status)) return std::string(text);

    int32_t length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &length, lower.data(), needed, &status);
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, lower.data(), needed, &status);
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

// An optional "+", then digits only, fitting 32 bits.
std::optional<std::uint32_t> build_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string format_hex16(std::span<const std::uint8_t, 16> bytes) {
    std::array<char, 33> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return std::string(hex.data(), 32);
}

std::string device_identifier_for(std::string_view source) {
    std::string hashed(kDeviceIdentifierPrefix);
    hashed += to_lower(trim_white_space(source));
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(hashed.data()),
                       hashed.size());
    return format_hex16(std::span<const std::uint8_t, 16>(digest.data(), 16));
}

std::string device_name_from(const std::optional<std::string>& computer_name,
                             const std::optional<std::string>& host_name,
                             const std::optional<std::string>& hostname_file) {
    std::optional<std::string> chosen;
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
    if (const auto number = build_number(build); number && *number >= 22000) {
        replace_all(text, "Windows 10", "Windows 11");
    }
    if (!build.empty()) text += " (bản dựng " + build + ")";
    return text;
}

std::string windows_operating_system_text(const std::optional<std::string>& product,
                                          const std::optional<std::string>& build,
                                          bool key_opened) {
    return operating_system_text(os::SystemRelease{"Windows", key_opened, product, build});
}

DesktopInformation desktop_information_record() {
    crypto::start();
    DesktopInformation information;
    information.device_name = read_device_name();
    const auto machine = os::machine_identifier();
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
