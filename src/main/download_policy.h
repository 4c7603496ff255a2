#pragma once
// Downloads: only the stored server's own files are kept, each under a new name in the user's
// download folder; everything else (a foreign frame's attachment, a data: or blob: of another
// origin) is cancelled.

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace orvane {

// The name a download is saved under: the last part of `suggested` without control characters,
// leading dots or surrounding spaces, at most 200 bytes; "tai-ve" when nothing is left.
std::string download_file_name(std::string_view suggested);

// The download handler of every web view: the file made for the download, or none to cancel it.
std::optional<std::string> handle_download(shell::App& app, const std::string& address,
                                           const std::string& suggested_name);

}  // namespace orvane
