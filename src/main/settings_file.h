#pragma once
// The settings of this machine, kept in "cai-dat.json" in the user's configuration folder.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace orvane {

struct ApplicationSettings {
    std::optional<std::string> server_address;
    std::optional<std::string> receipt_printer;  // none: the system's default printer
    bool print_directly = true;

    bool operator==(const ApplicationSettings&) const = default;
};

ApplicationSettings default_settings();

// Never fails: a missing, unreadable or unparsable file gives default_settings().
ApplicationSettings read_settings_file(const std::filesystem::path& path);

Result<void> save_settings_file(const std::filesystem::path& path, const ApplicationSettings& settings);

}  // namespace orvane
