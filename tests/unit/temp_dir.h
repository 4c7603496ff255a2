#pragma once
// Folders of a test's own under /tmp, so that no test touches another's files or the user's.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orvane::testing {

// A new empty folder /tmp/orvane-<name>-XXXXXX; an empty path, the running test failed, when
// none can be made.
[[nodiscard]] inline std::filesystem::path make_temp_dir(std::string_view name) {
    std::string pattern = "/tmp/orvane-" + std::string(name) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << pattern << " failed";
        return {};
    }
    return pattern;
}

// Removes the folder and all it holds; the running test fails when something stays behind.
inline void remove_temp_dir(const std::filesystem::path& dir) {
    if (dir.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    EXPECT_FALSE(error) << "cannot remove " << dir << ": " << error.message();
}

// HOME and the XDG config and data folders inside `home`, for code that finds the user's
// folders through the environment.
inline void use_as_home(const std::filesystem::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
}

// A test with a new folder `root` of its own, gone with all it holds when the test ends.
class TempDirTest : public ::testing::Test {
protected:
    explicit TempDirTest(std::string_view name) : name_(name) {}

    void SetUp() override {
        root = make_temp_dir(name_);
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override { remove_temp_dir(root); }

    std::filesystem::path root;

private:
    std::string name_;
};

// A TempDirTest whose folder is also the user's HOME, with the XDG config and data folders in it.
class TempHomeTest : public TempDirTest {
protected:
    using TempDirTest::TempDirTest;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        use_as_home(root);
    }
};

}  // namespace orvane::testing
