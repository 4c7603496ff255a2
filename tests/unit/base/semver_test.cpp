/*
 * Tests semver::parse, which accepts only a whole strict major.minor.patch string with optional
 * pre-release and build parts, and semver::compare, which returns a std::strong_ordering. The
 * cases show that a pre-release ranks below its release, and that build metadata also orders
 * versions rather than being ignored.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

namespace orvane::semver {
namespace {

TEST(Semver, ParsesOnlyWholeStrictVersions) {
    struct Case {
        const char* text;
        bool valid;
    };
    // 18446744073709551615 is the largest 64-bit value and is accepted, while one more is refused;
    // leading zeros are refused in version numbers and numeric pre-release identifiers but allowed
    // in build parts, and empty identifiers or characters outside letters, digits and hyphen fail.
    const Case cases[] = {
        {"1.1.0", true},
        {"0.0.0", true},
        {"18446744073709551615.0.0", true},
        {"1.2.3-rc.1+build.007", true},
        {"1.2.3-0a.x-y", true},
        {"1.2.3+001", true},
        {"v1.1.0", false},
        {" 1.1.0", false},
        {"1.1.0 ", false},
        {"1.1", false},
        {"1.1.0.0", false},
        {"01.1.0", false},
        {"1.1.0-01", false},
        {"1.1.0-", false},
        {"1.1.0+", false},
        {"1.1.0-a..b", false},
        {"1.1.0-a_b", false},
        {"18446744073709551616.0.0", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.valid) << c.text;
}

TEST(Semver, OrdersAgainstOurVersion) {
    const auto ours = *parse("1.1.0");
    // The numbers decide before any pre-release, so 1.1.1-beta is still newer than 1.1.0.
    for (const char* newer : {"1.1.1", "1.2.0", "2.0.0", "1.1.1-beta", "1.1.0+anything"}) {
        EXPECT_EQ(compare(*parse(newer), ours), std::strong_ordering::greater) << newer;
    }
    for (const char* older : {"1.0.9", "1.1.0-rc.1", "0.99.99"}) {
        EXPECT_EQ(compare(*parse(older), ours), std::strong_ordering::less) << older;
    }
    EXPECT_EQ(compare(*parse("1.1.0"), ours), std::strong_ordering::equal);
}

TEST(Semver, IdentifierOrderingChain) {
    // Each version ranks strictly below the next.
    const char* chain[] = {
        "1.0.0-alpha",      "1.0.0-alpha.1",   "1.0.0-alpha.beta", "1.0.0-beta",
        "1.0.0-beta.2",     "1.0.0-beta.11",   "1.0.0-rc.1",       "1.0.0",
        "1.0.0+1",          "1.0.0+01",        "1.0.0+001",        "1.0.0+2",
        "1.0.0+2.a",        "1.0.0+a",         "1.0.0+b",          "1.0.1",
    };
    // Numeric identifiers compare by value (beta.2 below beta.11), and equal build numbers stay
    // distinct: 1 ranks below 01 and 001, and all of them below 2.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        EXPECT_EQ(compare(*parse(chain[i]), *parse(chain[i + 1])), std::strong_ordering::less)
            << chain[i] << " < " << chain[i + 1];
        // The reverse check makes each pair antisymmetric, not merely unequal.
        EXPECT_EQ(compare(*parse(chain[i + 1]), *parse(chain[i])), std::strong_ordering::greater);
    }
    // Pre-release numbers beyond 64 bits still compare by value.
    EXPECT_EQ(compare(*parse("1.0.0-99999999999999999999"), *parse("1.0.0-100000000000000000000")),
              std::strong_ordering::less);
}

}  // namespace
}  // namespace orvane::semver
