#pragma once
// Text helpers that follow Unicode rather than the C locale.

#include <string>
#include <string_view>

namespace orvane {

// Removes leading and trailing Unicode White_Space (U+0009–000D, 0020, 0085, 00A0, 1680,
// 2000–200A, 2028, 2029, 202F, 205F, 3000) and nothing else. Bytes that are not UTF-8 are kept.
std::string trim_white_space(std::string_view utf8);

}  // namespace orvane
