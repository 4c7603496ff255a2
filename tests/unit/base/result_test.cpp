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

}  // namespace
}  // namespace orvane
