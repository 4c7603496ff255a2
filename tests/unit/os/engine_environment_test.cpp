#include "os/engine_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvane::os {
namespace {

bool has_entry(const std::vector<std::string>& entries, const std::string& prefix) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return entry.starts_with(prefix); });
}

bool has_name(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(EngineEnvironment, OnlyWhatItSetStaysOutOfOtherPrograms) {
    ::setenv("ORVANE_KIEM_THU_CUA_NGUOI_DUNG", "cua-toi", 1);
    ::setenv("ORVANE_KIEM_THU_CHI_O_DAY_CUA_NGUOI_DUNG", "cua-toi", 1);
    ::unsetenv("ORVANE_KIEM_THU_CHO_TRINH_DUYET");
    ::unsetenv("ORVANE_KIEM_THU_CHI_O_DAY");

    set_for_engine("ORVANE_KIEM_THU_CUA_NGUOI_DUNG", "cua-chuong-trinh");
    set_for_engine("ORVANE_KIEM_THU_CHO_TRINH_DUYET", "1");
    set_here_only("ORVANE_KIEM_THU_CHI_O_DAY", "");
    set_here_only("ORVANE_KIEM_THU_CHI_O_DAY_CUA_NGUOI_DUNG", "cua-chuong-trinh");
    // A name that starts another one's does not take that one along.
    ::setenv("ORVANE_KIEM_THU_CHO_TRINH_DUYET_KHAC", "giu", 1);

    // The user's values stay, in this process and for the engine.
    EXPECT_STREQ(std::getenv("ORVANE_KIEM_THU_CUA_NGUOI_DUNG"), "cua-toi");
    EXPECT_STREQ(std::getenv("ORVANE_KIEM_THU_CHI_O_DAY_CUA_NGUOI_DUNG"), "cua-toi");
    EXPECT_STREQ(std::getenv("ORVANE_KIEM_THU_CHO_TRINH_DUYET"), "1");
    // An empty value is a value: set, not left out.
    ASSERT_NE(std::getenv("ORVANE_KIEM_THU_CHI_O_DAY"), nullptr);
    EXPECT_STREQ(std::getenv("ORVANE_KIEM_THU_CHI_O_DAY"), "");

    // The engine's part takes back only what was set for this process alone, and never a
    // value of the user's.
    const auto here_only = here_only_variables();
    EXPECT_TRUE(has_name(here_only, "ORVANE_KIEM_THU_CHI_O_DAY"));
    EXPECT_FALSE(has_name(here_only, "ORVANE_KIEM_THU_CHO_TRINH_DUYET"));
    EXPECT_FALSE(has_name(here_only, "ORVANE_KIEM_THU_CHI_O_DAY_CUA_NGUOI_DUNG"));

    const auto own = own_variables();
    EXPECT_TRUE(has_name(own, "ORVANE_KIEM_THU_CHO_TRINH_DUYET"));
    EXPECT_TRUE(has_name(own, "ORVANE_KIEM_THU_CHI_O_DAY"));
    EXPECT_FALSE(has_name(own, "ORVANE_KIEM_THU_CUA_NGUOI_DUNG"));
    EXPECT_FALSE(has_name(own, "ORVANE_KIEM_THU_CHI_O_DAY_CUA_NGUOI_DUNG"));

    const auto outside = outside_environment();
    EXPECT_TRUE(has_entry(outside, "ORVANE_KIEM_THU_CUA_NGUOI_DUNG=cua-toi"));
    EXPECT_TRUE(has_entry(outside, "ORVANE_KIEM_THU_CHI_O_DAY_CUA_NGUOI_DUNG=cua-toi"));
    EXPECT_TRUE(has_entry(outside, "ORVANE_KIEM_THU_CHO_TRINH_DUYET_KHAC=giu"));
    EXPECT_FALSE(has_entry(outside, "ORVANE_KIEM_THU_CHO_TRINH_DUYET="));
    EXPECT_FALSE(has_entry(outside, "ORVANE_KIEM_THU_CHI_O_DAY="));
    EXPECT_TRUE(has_entry(outside, "PATH=") == (std::getenv("PATH") != nullptr));
}

}  // namespace
}  // namespace orvane::os
