/*
 * Resolves the user's folders from the environment. An absolute XDG variable wins; otherwise a
 * fixed path under home is used. Home comes from $HOME when it is absolute, else from the password
 * database. Relative values are ignored throughout.
 */
#include "os/folders.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvane::os {
namespace {

std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return std::filesystem::path(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir == '/') {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::nullopt;
}

// XDG says relative values are to be ignored.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value == '/') return std::filesystem::path(value);
    if (auto home = home_dir()) return *home / fallback;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> download_dir() {
    const auto home = home_dir();
    if (const char* chosen = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        chosen != nullptr && *chosen == '/') {
        // XDG marks a folder as unused by pointing it at the home folder.
        const std::filesystem::path folder = std::filesystem::path(chosen).lexically_normal() / "";
        // parent_path drops the empty last component again, turning "/home/u/Downloads/" into
        // "/home/u/Downloads".
        if (!home || folder != home->lexically_normal() / "") return folder.parent_path();
    }
    if (home) return *home / "Downloads";
    return std::nullopt;
}

std::optional<std::filesystem::path> program_folder() {
    std::error_code failed;
    // The program path is read from /proc/self/exe. A failed read or a relative path gives none.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed || !program.is_absolute()) return std::nullopt;
    return program.parent_path();
}

std::filesystem::path temp_dir() {
    // A relative TMPDIR is ignored.
    if (const char* value = std::getenv("TMPDIR"); value && *value == '/') return value;
    return "/tmp";
}

}  // namespace orvane::os
