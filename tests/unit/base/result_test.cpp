/*
 * Exercises Result, which holds either a value or an error message with an ErrorKind. Result<void>
 * starts out successful, failure() hands an error on to a Result of another value type, and
 * and_then and transform run their step only while no error has occurred.
 */
#include "base/result.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Result, CarriesValueOrMessage) {
    Result<std::string> good = std::string("https://spa.vn");
    Result<std::string> bad = fail("Địa chỉ không hợp lệ.");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, "https://spa.vn");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "Địa chỉ không hợp lệ.");

    Result<void> done;
    Result<void> refused = fail("x");
    EXPECT_TRUE(done.ok());
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "x");
}

// Succeeds only for exactly one character from '0' to '9' and subtracts '0' to get its value, so
// "7" gives 7; empty, longer or other text fails with kind other.
Result<int> digit(std::string text) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return fail("không phải chữ số", ErrorKind::other);
    return text[0] - '0';
}

TEST(Result, HandsOnTheErrorWithItsKind) {
    const auto deep = []() -> Result<std::string> { return fail("sâu quá", ErrorKind::too_deep); };
    const auto handed_on = [&]() -> Result<int> {
        auto read = deep();
        // failure() carries the string Result's error over into Result<int>, keeping both the
        // message and the too_deep kind checked below.
        if (!read) return read.failure();
        return 1;
    }();
    ASSERT_FALSE(handed_on.ok());
    EXPECT_EQ(handed_on.error(), "sâu quá");
    EXPECT_EQ(handed_on.error_kind(), ErrorKind::too_deep);
    EXPECT_EQ(Result<void>(fail("x")).error_kind(), ErrorKind::other);
}

TEST(Result, AndThenAndTransformStopAtTheFirstError) {
    const auto twice = [](int n) { return n * 2; };
    EXPECT_EQ(*digit("4").transform(twice), 8);
    EXPECT_EQ(*Result<std::string>(std::string("7")).and_then(digit).transform(twice), 14);

    // "x7" has two characters, so digit fails, transform is skipped and digit's own message comes
    // through.
    const auto refused = Result<std::string>(std::string("x7")).and_then(digit).transform(twice);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "không phải chữ số");

    int steps = 0;
    const auto counted = [&](std::string text) {
        ++steps;
        return digit(std::move(text));
    };
    // The start has already failed, so counted must never run; steps staying 0 proves it, and the
    // first message and kind pass through unchanged.
    const auto early = Result<std::string>(fail("đọc hỏng", ErrorKind::too_deep)).and_then(counted);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(early.error(), "đọc hỏng");
    EXPECT_EQ(early.error_kind(), ErrorKind::too_deep);
}

}  // namespace
}  // namespace orvane
