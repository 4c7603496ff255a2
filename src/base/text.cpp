/*
 * Provides Unicode text helpers built on ICU and on a hand-written UTF-8 decoder. next_utf8
 * decodes one character, or measures a broken byte sequence, and is_utf8, trim_white_space and URL
 * parsing walk text with it. lower_case and look_alike_form convert UTF-8 to UTF-16 for ICU,
 * transform the text and convert it back; when any stage fails, they return the input unchanged.
 * look_alike_form applies NFKC, then drops invisible code points and collapses white space, then
 * takes the UTS #39 skeleton.
 */
#include "base/text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <optional>

namespace orvane {
namespace {

// A fixed table of the same code points the header lists, so trimming needs no ICU call.
bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Uses ICU's preflight pattern: the first call with no buffer only measures and reports
// U_BUFFER_OVERFLOW_ERROR, which is expected here; any other failure, such as ill-formed UTF-8,
// ends the conversion.
std::optional<std::u16string> to_utf16(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    // ICU functions return at once when the status passed in already holds an error, so the
    // overflow status from preflighting must be cleared before the real call.
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

// Same two-pass measure-then-fill scheme as to_utf16, in the other direction.
std::optional<std::string> to_utf8(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

std::optional<std::u16string> nfkc(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // The NFKC instance belongs to ICU and is shared; it is never released here.
    const UNormalizer2* normalizer = unorm2_getNFKCInstance(&status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto length = static_cast<int32_t>(text.size());
    const int32_t needed = unorm2_normalize(normalizer, text.data(), length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(normalizer, text.data(), length, out.data(), needed, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

std::u16string without_invisible_and_spaces(const std::u16string& text) {
    std::u16string out;
    bool space = false;
    for (int32_t i = 0, length = static_cast<int32_t>(text.size()); i < length;) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, length, c);
        if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
        if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
            space = !out.empty();
            continue;
        }
        if (space) out += u' ';
        space = false;
        // A supplementary code point needs two UTF-16 units, so two slots always suffice for
        // U16_APPEND_UNSAFE.
        UChar units[2];
        int32_t written = 0;
        U16_APPEND_UNSAFE(units, written, c);
        out.append(units, static_cast<std::size_t>(written));
    }
    return out;
}

std::optional<std::u16string> skeleton(const std::u16string& text) {
    // Made once; checking with it is safe from any thread.
    static USpoofChecker* const checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* opened = uspoof_open(&status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    if (checker == nullptr) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(text.size());
    // The second argument 0 asks for the default skeleton type; sizing then follows the same
    // two-pass scheme as the other ICU calls.
    const int32_t needed = uspoof_getSkeleton(checker, 0, text.data(), length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    uspoof_getSkeleton(checker, 0, text.data(), length, out.data(), needed, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace

// Each stage falls back to the original bytes, so text that is not UTF-8, or any ICU failure,
// leaves the input as it is.
std::string look_alike_form(std::string_view text) {
    const auto wide = to_utf16(text);
    if (!wide) return std::string(text);
    const auto normal = nfkc(*wide);
    if (!normal) return std::string(text);
    const auto shown = skeleton(without_invisible_and_spaces(*normal));
    if (!shown) return std::string(text);
    return to_utf8(*shown).value_or(std::string(text));
}

// Empty text counts as UTF-8. Each broken sequence is at least one byte long, so the walk always
// advances.
bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = next_utf8(text, at);
        if (!step.valid) return false;
        at += step.length;
    }
    return true;
}

// The empty locale string selects root rules. The result can be longer than the input, because
// full mapping turns some single characters into several code points.
std::string lower_case(std::string_view text) {
    const auto wide = to_utf16(text);
    if (!wide) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = u_strToLower(nullptr, 0, wide->data(),
                                        static_cast<int32_t>(wide->size()), "", &status);
    std::u16string lower(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    u_strToLower(lower.data(), needed, wide->data(), static_cast<int32_t>(wide->size()), "",
                 &status);
    if (U_FAILURE(status)) return std::string(text);
    return to_utf8(lower).value_or(std::string(text));
}

// Lead bytes 0x80–0xC1 and 0xF5–0xFF are never valid and give a one-byte error. Each accepted
// continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
Utf8Step next_utf8(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {true, lead, 1};
    // The second byte's range shuts out overlong forms, surrogates and code points past U+10FFFF.
    std::size_t following = 0;
    unsigned char low = 0x80, high = 0xBF;
    std::uint32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {false, 0, 1};
    }
    // Stops at the first byte outside its allowed range or at the end of the text. On failure, the
    // length covers the lead byte plus the continuation bytes accepted so far, so E2 82 41 is a
    // two-byte error and 41 is decoded next, and a sequence cut off at the end is one error.
    std::size_t k = 1;
    for (; k <= following && at + k < s.size(); ++k) {
        const unsigned char c = byte(at + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) break;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (k == following + 1) return {true, cp, k};
    return {false, 0, k};
}

std::string trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    // Stops at the first character that is not white space or not valid, so broken bytes at the
    // front are kept.
    while (begin < s.size()) {
        const Utf8Step step = next_utf8(s, begin);
        if (!step.valid || !is_white_space(step.code_point)) break;
        begin += step.length;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back over continuation bytes to the start of the last character (at most 3).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const Utf8Step step = next_utf8(s, start);
        // The decoded character must end exactly at `end`; otherwise the tail is a broken sequence
        // and stays. For example, a trailing E3 80 80 (U+3000) backs up three bytes, decodes with
        // length 3 and is removed.
        if (!step.valid || step.length != end - start || !is_white_space(step.code_point)) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

}  // namespace orvane
