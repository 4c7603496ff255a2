#pragma once
// The user's folders: for settings, for data (store, web-view profiles) and temporary.

#include <filesystem>
#include <optional>

namespace orvane::os {

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config; none when neither can be
// worked out.
std::optional<std::filesystem::path> config_dir();
// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> data_dir();
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();
// The folder that holds the running program's own file.
std::optional<std::filesystem::path> program_folder();
// The user's download folder as XDG names it, else ~/Downloads; never the home folder itself.
std::optional<std::filesystem::path> download_dir();

}  // namespace orvane::os
