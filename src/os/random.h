#pragma once
// The system's cryptographic random source.

#include <cstdint>
#include <span>

#include "base/result.h"

namespace orvane::os {

// Fills `out` completely, or answers the random source's own error text.
Result<void> random_bytes(std::span<std::uint8_t> out);

}  // namespace orvane::os
