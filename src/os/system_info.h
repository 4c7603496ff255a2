#pragma once
// Facts about this computer and its system, as the system reports them; nothing here is worded
// for people.

#include <optional>
#include <string>
#include <string_view>

namespace orvane::os {

// The raw bytes of an environment variable; none when it is not set.
std::optional<std::string> environment_variable(const char* name);

// The whole content of the system's host-name file, untouched; none when it cannot be read.
std::optional<std::string> hostname_file();

struct SystemRelease {
    std::string family;                  // "Linux", "Windows": all that is known when nothing reads
    bool readable = false;               // any of the system's release information could be read
    std::optional<std::string> product;  // "Debian GNU/Linux 12 (bookworm)"
    std::optional<std::string> build;    // the kernel release or build number, as read
};

SystemRelease system_release();

// PRETTY_NAME of an os-release file's text, unquoted; none when absent or empty.
std::optional<std::string> os_release_pretty_name(std::string_view content);

}  // namespace orvane::os
