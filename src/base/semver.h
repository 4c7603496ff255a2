#pragma once
// Semantic Versioning 2.0.0, strict, with the build part as a final tie-break of the ordering.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::semver {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;
};

// None unless the whole text is a version: no leading "v", no blanks, no missing parts.
std::optional<Version> parse(std::string_view text);

std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace orvane::semver
