#pragma once
// File writes that survive a crash or a power cut: a temporary sibling, flushed, then renamed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::os {

// The operating system's description of an errno value.
std::string system_error_text(int error_number);

enum class WriteStage { create_directory, write, rename };

struct WriteFailure {
    WriteStage stage;
    std::string system_text;
};

struct WriteOptions {
    bool private_to_user = false;  // folders 0700 and the file 0600
};

// Creates the parent folder (and its ancestors), writes `bytes` to `sibling`, flushes it to disk,
// renames it over `path` and flushes the folder. On failure the target keeps its previous
// content and the sibling may stay behind.
std::optional<WriteFailure> replace_file(const std::filesystem::path& path,
                                         const std::filesystem::path& sibling,
                                         std::string_view bytes, WriteOptions options = {});

// Creates a folder and its missing ancestors; answers the system text on failure.
std::optional<std::string> create_directories(const std::filesystem::path& directory,
                                              bool private_to_user = false);

// Reads a whole file; none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace orvane::os
