#pragma once
// Can the spa's server be reached? A GET of its release manifest, whose body is never read.

#include <string>

namespace orvane::net {

// Connect time-out `seconds`, the whole request `seconds` + 2. Reachable: a final status below
// 500, or exactly 503 (a server under maintenance is there); every failure to get one is not.
bool server_reachable(const std::string& origin, int seconds);

}  // namespace orvane::net
