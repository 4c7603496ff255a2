#pragma once
// Text helpers that follow Unicode rather than the C locale.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// One step through UTF-8 text: the character at `at`, or, where the bytes there are not
// well-formed UTF-8 (overlong forms, surrogates and code points past U+10FFFF included), the
// length of the broken part (at least one byte), which a decoder replaces by one U+FFFD as the
// Encoding Standard does. `at` must be inside `text`.
struct Utf8Step {
    bool valid = false;
    std::uint32_t code_point = 0;  // when valid
    std::size_t length = 1;
};
Utf8Step next_utf8(std::string_view text, std::size_t at);

// Removes leading and trailing Unicode White_Space (U+0009–000D, 0020, 0085, 00A0, 1680,
// 2000–200A, 2028, 2029, 202F, 205F, 3000) and nothing else. Bytes that are not UTF-8 are kept.
std::string trim_white_space(std::string_view utf8);

// Whether `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

// Full Unicode lower-case mapping in the root locale; text that is not UTF-8 is left as it is.
std::string lower_case(std::string_view text);

// The form in which two texts that look alike on screen are equal: NFKC, without the code points
// that show nothing (zero-width spaces and joiners, …), every run of white space (no-break spaces
// included) one space and none at either end, and letters that look alike (a Cyrillic "О" and a
// Latin "O") as one, by the skeleton of UTS #39. Case stays. Not for showing; text that is not
// UTF-8 is left as it is.
std::string look_alike_form(std::string_view text);

}  // namespace orvane
