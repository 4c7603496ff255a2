#pragma once
// Wall-clock time as the store keeps it.

#include <cstdint>

namespace orvane::os {

// Whole seconds since 1970-01-01T00:00:00Z; 0 when the clock reads earlier than that.
std::uint64_t now_unix_seconds();

}  // namespace orvane::os
