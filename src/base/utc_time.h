#pragma once
// UTC time texts as pages see them.

#include <cstdint>
#include <string>

namespace orvane {

// YYYY-MM-DDTHH:MM:SSZ in the proleptic Gregorian calendar; exact for every input, years past
// 9999 written with more digits.
std::string format_utc_time(std::uint64_t unix_seconds);

}  // namespace orvane
