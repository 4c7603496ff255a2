/*
 * Finds the machine identifier in the first of two files whose content, trimmed of whitespace, is
 * not empty. A missing or blank file falls through to the next one.
 */
#include "os/device.h"

#include <array>

#include "os/files.h"

namespace orvane::os {
namespace {

std::optional<std::string> trimmed_content(const char* path) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text->find_first_not_of(kSpace);
    // A file of only whitespace counts as having no identifier.
    if (first == std::string::npos) return std::nullopt;
    const auto last = text->find_last_not_of(kSpace);
    // For " ab\n", first is 1 and last is 2, giving "ab".
    return text->substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> machine_identifier() {
    for (const char* path : std::array{"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto id = trimmed_content(path)) return id;
    }
    return std::nullopt;
}

}  // namespace orvane::os
