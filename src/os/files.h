#pragma once
// File writes that survive a crash or a power cut: a temporary sibling, flushed, then renamed.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::os {

// The operating system's description of an errno value.
std::string system_error_text(int error_number);

struct WriteOptions {
    bool private_to_user = false;  // folders 0700 and the file 0600
    // Put before the system's text of a failure, by what failed: making the folder, or writing
    // and renaming the file.
    std::string_view folder_failure_lead = {};
    std::string_view write_failure_lead = {};
};

// Creates the parent folder (and its ancestors), writes `bytes` to `sibling`, flushes it to disk,
// renames it over `path` and flushes the folder. On failure the target keeps its previous
// content and the sibling may stay behind.
Result<void> replace_file(const std::filesystem::path& path, const std::filesystem::path& sibling,
                          std::string_view bytes, WriteOptions options = {});

// Creates a folder and its missing ancestors; answers the system text on failure.
Result<void> create_directories(const std::filesystem::path& directory, bool private_to_user = false);

// Makes a new empty file in `folder` (created when missing), readable and writable, never
// executable, named `name` or, when that is taken, "stem (1).ext", "stem (2).ext" and so on.
// Never opens or replaces a file that exists. Answers the path, or the system's text.
Result<std::filesystem::path> create_new_file(const std::filesystem::path& folder,
                                              std::string_view name);

// Reads a whole file; none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Reads a regular file of at most `max_bytes` (a link to one counts) without ever waiting on it;
// none for anything else (a pipe, a device, a folder, a larger file) and when it cannot be read.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes);

}  // namespace orvane::os
