#pragma once
// Who this computer is: a stable identifier derived from the machine identifier (never the raw
// value), its name, its system and the program's version. Nothing is cached; every call reads
// the sources again, so it is safe from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/system_info.h"

namespace orvane::bridge {

// Hashed in front of the machine identifier; changing it changes every device's identifier.
inline constexpr std::string_view kDeviceIdentifierPrefix = "kelvaro-may-tinh:";
static_assert(kDeviceIdentifierPrefix.size() == 17 && kDeviceIdentifierPrefix.back() == ':');

struct DesktopInformation {
    std::string device_identifier;  // 32 lower-case hex digits
    std::string device_name;
    std::string operating_system;
    std::string application_version;
};

// Never fails: each source that cannot be read falls back to the next.
DesktopInformation desktop_information_record();

// The answer of `desktop_information`: the record as compact JSON, fields in declaration order.
std::string desktop_information_json(const DesktopInformation& information);

// COMPUTERNAME, then HOSTNAME (each as it is, when it is valid UTF-8), then the host-name file
// trimmed; "Máy tính" when the chosen value is empty or nothing was found.
std::string read_device_name();

// The same rule on given sources (none = not set or not readable).
std::string device_name_from(const std::optional<std::string>& computer_name,
                             const std::optional<std::string>& host_name,
                             const std::optional<std::string>& hostname_file);

// The identifier for a machine identifier (or, lacking one, the device name).
std::string device_identifier_for(std::string_view source);

// Two lower-case hex digits a byte, high nibble first.
std::string format_hex16(std::span<const std::uint8_t, 16> bytes);

// "<product> (bản dựng <build>)"; the product alone when there is no build; `family` alone when
// nothing could be opened. "Windows 10" reads "Windows 11" from build 22000 on.
std::string operating_system_text(const os::SystemRelease& release);


}  // namespace orvane::bridge
