#pragma once
// Handing an address to the desktop's default handler (browser, mail program, dialer).

#include <string_view>

namespace orvane::os {

// Opens `uri` with the user's default handler for its scheme. Fire and forget: whether a handler
// exists or starts is not reported.
void open_uri(std::string_view uri);

}  // namespace orvane::os
