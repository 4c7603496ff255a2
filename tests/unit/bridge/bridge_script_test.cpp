/*
 * Checks that bridge_script() has its placeholder replaced by kProductVersion, that this is the
 * fixed version 1.1.0, and that the quoted OrvaneDesktop name appears in the script.
 */
#include "bridge/bridge_script.h"

#include <gtest/gtest.h>

#include <string>

#include "base/product.h"

namespace orvane::testing {
namespace {

TEST(BridgeScript, CarriesTheProgramVersionInPlaceOfItsPlaceholder) {
    const std::string script = bridge::bridge_script();
    EXPECT_NE(script.find("version: '" + std::string(kProductVersion) + "'"), std::string::npos);
    EXPECT_NE(script.find("version: '1.1.0'"), std::string::npos);
    EXPECT_EQ(script.find("__PHIEN_BAN__"), std::string::npos);
    EXPECT_NE(script.find("'OrvaneDesktop'"), std::string::npos);
}

}  // namespace
}  // namespace orvane::testing
