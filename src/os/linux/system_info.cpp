/*
 * Gathers what the program reports about the system: environment values, /etc/hostname and a
 * release summary. system_release reads the first os-release file it can, takes PRETTY_NAME
 * through os_release_pretty_name and unquote, and adds the kernel release from uname; readable is
 * set when either source answered.
 */
#include "os/system_info.h"

#include <sys/utsname.h>

#include <array>
#include <cstdlib>

#include "os/files.h"

namespace orvane::os {
namespace {

// An os-release value: shell-style, either bare or in single or double quotes, where a backslash
// in double quotes escapes \ $ " and `.
std::string unquote(std::string_view value) {
    // Single quotes take everything between them literally, backslashes included.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // For example the inner text a\"b becomes a"b, while \n keeps its backslash, as does a
            // backslash at the very end.
            if (value[i] == '\\' && i + 1 < value.size() &&
                std::string_view("\\$\"`").find(value[i + 1]) != std::string_view::npos) {
                ++i;
            }
            out += value[i];
        }
        return out;
    }
    return std::string(value);
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> hostname_file() { return read_file("/etc/hostname"); }

std::optional<std::string> os_release_pretty_name(std::string_view content) {
    std::optional<std::string> found;
    while (!content.empty()) {
        const auto end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        // Files with CRLF line ends still match and unquote cleanly.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        constexpr std::string_view kKey = "PRETTY_NAME=";
        if (line.starts_with(kKey)) found = unquote(line.substr(kKey.size()));  // the last one wins
    }
    // PRETTY_NAME="" counts as not given.
    if (found && found->empty()) return std::nullopt;
    return found;
}

SystemRelease system_release() {
    SystemRelease release;
    release.family = "Linux";
    // The first file that reads stops the search even if it has no PRETTY_NAME; product is then
    // none but readable is still true.
    for (const char* path : std::array{"/etc/os-release", "/usr/lib/os-release"}) {
        if (auto content = read_file(path)) {
            release.product = os_release_pretty_name(*content);
            release.readable = true;
            break;
        }
    }
    utsname names{};
    if (uname(&names) == 0 && names.release[0] != '\0') {
        release.build = std::string(names.release);
        release.readable = true;
    }
    return release;
}

}  // namespace orvane::os
