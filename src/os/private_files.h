#pragma once
// Files that must stay this user's alone: the downloaded installer waits in a folder nobody else
// can enter and is written without following links.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::os {

// The user's temporary folder ($TMPDIR, else /tmp) joined with `name` and this user's id, created
// with mode 0700 when missing. When that name is taken by anything but a real folder (not a
// link) owned by this user that no one else may enter, a folder of the user's alone with that
// name, "-" and six random characters instead: one such folder that is already there, else a
// new one. The system's text when none can be had.
Result<std::filesystem::path> private_temp_dir(std::string_view name);

// Whether write_private_executable can make `name` in `folder`: the folder is one of the user's
// alone and `name` is one file name that its file system takes (not empty, "." or "..", no "/",
// not too long). The system's text otherwise.
Result<void> check_private_file_name(const std::filesystem::path& folder, std::string_view name);

// Writes `bytes` to `name` inside `folder` as an executable of this user only (0700): a sibling
// of this write's own is created (never through a link, never over an existing file), flushed
// and renamed over `name`, so that of two writes at once the last whole file stays. Answers the
// file's path, or the system's text.
Result<std::filesystem::path> write_private_executable(const std::filesystem::path& folder,
                                                       std::string_view name,
                                                       std::string_view bytes);

// A small file that holds a secret, read into `bytes` (at most max_bytes + 1 of them, so that a
// longer file shows as too long), with nothing of it left in other buffers; the caller wipes
// `bytes`. A file that is there but cannot be read (an I/O or permission error, a folder) is
// `failed`, never `missing`: taking it for missing would make a new secret and strand what the
// old one sealed.
enum class SecretFileRead { ok, missing, failed };
struct SecretFileOutcome {
    SecretFileRead read;
    int error_number = 0;  // the system's, when not ok
};
SecretFileOutcome read_secret_file(const std::filesystem::path& path, std::size_t max_bytes,
                                   std::vector<std::uint8_t>& bytes);

}  // namespace orvane::os
