#pragma once
// The user's folders: roaming (settings), local (store, web-view profiles) and temporary.

#include <filesystem>
#include <optional>

namespace orvane::os {

// $XDG_CONFIG_HOME, else ~/.config; none when neither can be worked out.
std::optional<std::filesystem::path> roaming_data_dir();
// $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> local_data_dir();
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();
// The folder that holds the running program's own file.
std::optional<std::filesystem::path> program_folder();
// The user's download folder as XDG names it, else ~/Downloads; never the home folder itself.
std::optional<std::filesystem::path> download_dir();

}  // namespace orvane::os
