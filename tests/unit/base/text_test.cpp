#include <gtest/gtest.h>

#include "base/text.h"

namespace {

struct TrimCase {
    const char* input;
    const char* expected;
};

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const TrimCase cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a  b  ", "a  b"},
        {"\u0085a\u00A0", "a"},
        {"\u1680\u2000\u2009\u200Aa b\u2028\u2029\u202F\u205F\u3000", "a b"},
        {" \u3000Cửa Bàn\u3000 ", "Cửa Bàn"},
        {"a\u00A0", "a"},
        // Not White_Space: zero-width space, byte-order mark, Mongolian vowel separator.
        {"\u200Ba\u200B", "\u200Ba\u200B"},
        {"\uFEFFa", "\uFEFFa"},
        {"\u180Ea\u180E", "\u180Ea\u180E"},
        // Bytes that are not UTF-8 are text, even where a Latin-1 reader would see a space.
        {"\xA0" "a" "\xA0", "\xA0" "a" "\xA0"},
        {" a\xC2", "a\xC2"},
        {" \xE2\x80", "\xE2\x80"},
        {"\xC0\xA0x", "\xC0\xA0x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orvane::trim_white_space(c.input), c.expected) << "input: " << c.input;
    }
}

}  // namespace
