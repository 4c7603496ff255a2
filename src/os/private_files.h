#pragma once
// Files that must stay this user's alone: the downloaded installer waits in a folder nobody else
// can enter, is written without following links and is read back the same way.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvane::os {

// The user's temporary folder ($TMPDIR, else /tmp) joined with `name` and this user's id. Created
// with mode 0700 when missing; refused unless it is a real folder (not a link) owned by this user
// that no one else may enter.
Result<std::filesystem::path> private_temp_dir(std::string_view name);

// Writes `bytes` to `name` inside `folder` as an executable of this user only (0700): a fresh
// sibling is created (never through a link, never over an existing file), flushed and renamed
// over `name`. Answers the file's path, or the system's text.
Result<std::filesystem::path> write_private_executable(const std::filesystem::path& folder,
                                                       std::string_view name,
                                                       std::string_view bytes);

// Reads a whole file without following a link in its last part; the system's text on failure.
Result<std::string> read_file_no_follow(const std::filesystem::path& path);

}  // namespace orvane::os
