#pragma once
// The spa server's address: what the user typed becomes an origin text, or one message.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "main/settings_file.h"

namespace orvane {

// Shown at the end of the two address messages; a bare host name, as the user should type it.
inline constexpr std::string_view kExampleServerAddress = "spa-cua-ban.vn";

// "https://host[:port]" (or "http://" for a local host) from a typed address; failures carry the
// Vietnamese message the setup page shows.
Result<std::string> normalize_server_address(std::string_view typed);

// The origin of the stored address, or none when there is none or it is refused; the stored
// text itself is left as it is.
std::optional<std::string> stored_server_origin(const ApplicationSettings& settings);

}  // namespace orvane
