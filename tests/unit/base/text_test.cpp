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

struct StepCase {
    const char* input;
    bool valid;
    std::uint32_t code_point;
    std::size_t length;
};

// The length of a broken part decides how many U+FFFD a decoder writes.
TEST(NextUtf8, ReadsOneCharacterOrTheWholeBrokenPart) {
    const StepCase cases[] = {
        {"a", true, 'a', 1},
        {"\xC3\xA0x", true, 0xE0, 2},
        {"\xE1\xBA\xA5", true, 0x1EA5, 3},
        {"\xF0\x9F\x98\x80", true, 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
        {"\x80", false, 0, 1},               // a lone continuation byte
        {"\xC0\xAF", false, 0, 1},           // overlong lead
        {"\xE0\x80\xAF", false, 0, 1},       // overlong three bytes
        {"\xED\xA0\x80", false, 0, 1},       // a surrogate
        {"\xF4\x90\x80\x80", false, 0, 1},   // past U+10FFFF
        {"\xF5\x80", false, 0, 1},           // no such lead
        {"\xE1\xBAx", false, 0, 2},           // cut short by another character
        {"\xF0\x9F\x98", false, 0, 3},       // cut short by the end
    };
    for (const auto& c : cases) {
        const auto step = orvane::next_utf8(c.input, 0);
        EXPECT_EQ(step.valid, c.valid) << c.input;
        if (c.valid) {
            EXPECT_EQ(step.code_point, c.code_point) << c.input;
        }
        EXPECT_EQ(step.length, c.length) << c.input;
    }
}

}  // namespace

TEST(IsUtf8, RefusesEveryBrokenForm) {
    struct Case {
        std::string_view text;
        bool utf8;
    };
    const Case cases[] = {
        {"", true},
        {"Máy lễ tân", true},
        {std::string_view("a\0b", 3), true},
        {"\xF0\x9F\x92\x86", true},   // U+1F486
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"ok\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(orvane::is_utf8(c.text), c.utf8) << c.text;
}

TEST(LowerCase, MapsAllOfUnicodeAndKeepsBrokenText) {
    EXPECT_EQ(orvane::lower_case("MÁY LỄ TÂN"), "máy lễ tân");
    EXPECT_EQ(orvane::lower_case("ΣΠΑ"), "σπα");
    EXPECT_EQ(orvane::lower_case("İ"), "i\xCC\x87");  // the root locale, not Turkish
    EXPECT_EQ(orvane::lower_case("AB\xFF"), "AB\xFF");
}
