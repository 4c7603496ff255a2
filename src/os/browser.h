#pragma once
// Handing an address to the desktop's default handler (browser, mail program, dialer).

#include <functional>
#include <string_view>

namespace orvane::os {

// Opens `uri` with the user's default handler for its scheme. Fire and forget: whether a handler
// exists or starts is not reported.
void open_uri(std::string_view uri);

// Unit tests record the addresses instead of launching anything; an empty function restores the
// system handler.
void set_uri_opener_for_tests(std::function<void(std::string_view)> opener);

}  // namespace orvane::os
