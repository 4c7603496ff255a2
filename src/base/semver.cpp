/*
 * Parses strict semantic version strings into Version values and orders them. parse takes the
 * build part after the first '+', then the pre-release part after the first '-' of what is left.
 * The rest must be exactly three numeric fields that have no leading zeros and fit in 64 bits.
 * compare orders the core numbers first and ranks a release above any of its pre-releases. It then
 * compares pre-release identifiers and last breaks ties by build identifiers, where a version
 * without a build part sorts first.
 */
#include "base/semver.h"

#include <algorithm>

namespace orvane::semver {
namespace {

// Empty text is not digits, so an empty core field such as "1..2" fails later.
bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only ASCII letters, digits and '-' are allowed; an empty identifier, as in "1.0.0-" or
// "1.0.0-a..b", makes the whole parse fail.
bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Always yields at least one part: "" gives one empty part, "a..b" gives "a", "", "b" and a
// trailing separator gives a trailing empty part, so callers can reject empty fields.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// "0" is allowed but "01" is not. The check before multiplying keeps value * 10 + digit within
// UINT64_MAX, so "18446744073709551616" fails at its last digit.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Only pre-release numeric identifiers must not have leading zeros ("rc.01" fails); build
// identifiers such as "001" are kept as written, and "0a" is fine in both.
std::optional<std::vector<std::string>> identifiers(std::string_view text, bool pre_release) {
    std::vector<std::string> out;
    for (auto part : split(text, '.')) {
        if (!is_identifier(part)) return std::nullopt;
        if (pre_release && is_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
        out.emplace_back(part);
    }
    return out;
}

// Digit strings of any length, by value: shorter (after leading zeros) is smaller.
std::strong_ordering numeric_value(std::string_view a, std::string_view b) {
    // All-zero text becomes empty, because find_first_not_of returns npos and min clamps it to the
    // size. After stripping, equal-length digit strings compare correctly as text: "007" vs "10"
    // becomes "7" vs "10", and the shorter one is smaller.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (auto c = a.size() <=> b.size(); c != 0) return c;
    return a.compare(b) <=> 0;
}

// Compares position by position: numeric against numeric by value, numeric below alphanumeric, and
// other identifiers by text; with all shared positions equal, the longer list is greater, so
// "alpha" < "alpha.1".
std::strong_ordering identifier_lists(const std::vector<std::string>& a,
                                      const std::vector<std::string>& b, bool build) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const bool na = is_digits(a[i]), nb = is_digits(b[i]);
        std::strong_ordering c = std::strong_ordering::equal;
        if (na && nb) {
            c = numeric_value(a[i], b[i]);
            // Build parts rank 1 < 01 < 001: same value, then the longer text is higher.
            if (c == 0 && build) c = a[i].size() <=> b[i].size();
        } else if (na != nb) {
            c = na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            // Byte-wise text order, so upper-case letters sort before lower-case ones ("RC" <
            // "rc").
            c = a[i].compare(b[i]) <=> 0;
        }
        if (c != 0) return c;
    }
    return a.size() <=> b.size();
}

}  // namespace

std::optional<Version> parse(std::string_view text) {
    Version v;
    // The build part is removed first, so a '-' inside it ("1.0.0+x-y") is never taken for a
    // pre-release start.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre_release = std::move(*pre);
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release is greater than its pre-releases: 1.0.0 > 1.0.0-rc.1.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // Two empty pre-release lists compare equal by size and fall through to the build part.
    if (auto c = identifier_lists(a.pre_release, b.pre_release, false); c != 0) return c;
    // Unlike pre-releases, a version without a build part sorts below one that has a build part.
    if (a.build.empty() != b.build.empty()) {
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return identifier_lists(a.build, b.build, true);
}

}  // namespace orvane::semver
