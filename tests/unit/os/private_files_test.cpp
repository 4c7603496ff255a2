#include "os/private_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "os/files.h"
#include "temp_dir.h"

namespace orvane::os {
namespace {

namespace fs = std::filesystem;

class PrivateFilesTest : public testing::TempDirTest {
protected:
    PrivateFilesTest() : TempDirTest("private") {}
    void SetUp() override {
        TempDirTest::SetUp();
        if (const char* old = ::getenv("TMPDIR")) old_tmpdir = old;
        ::setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir) ::setenv("TMPDIR", old_tmpdir->c_str(), 1); else ::unsetenv("TMPDIR");
        TempDirTest::TearDown();
    }
    fs::path folder() const { return root / ("cho-" + std::to_string(::geteuid())); }
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::optional<std::string> old_tmpdir;
};

TEST_F(PrivateFilesTest, FolderIsOursAloneOrRefused) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> prepare;
        bool accepted;
    };
    const auto other_user = [](const fs::path& path) { return ::chown(path.c_str(), 65534, 65534); };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, true},
        {"already ours", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0700)); },
         true},
        {"open to others", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0755)); },
         false},
        {"open to the group", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0710)); },
         false},
        {"a link to a folder of ours",
         [this](const fs::path& p) {
             fs::create_directory(root / "that");
             fs::permissions(root / "that", fs::perms(0700));
             fs::create_directory_symlink(root / "that", p);
         },
         false},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, false},
        {"someone else's",
         [&](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms(0700));
             if (::geteuid() == 0) {
                 ASSERT_EQ(other_user(p), 0);
             }
         },
         ::geteuid() != 0},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder());
        fs::remove_all(root / "that");
        c.prepare(folder());
        const auto made = private_temp_dir("cho-");
        EXPECT_EQ(made.ok(), c.accepted) << c.name;
        if (!made.ok()) continue;
        EXPECT_EQ(*made, folder());
        EXPECT_EQ(mode(folder()), 0700u) << c.name;
    }
}

TEST_F(PrivateFilesTest, InstallerIsWrittenWithoutFollowingLinks) {
    const auto made = private_temp_dir("cho-");
    ASSERT_TRUE(made.ok()) << made.error();
    const fs::path outside = root / "ngoai.txt";
    std::ofstream(outside) << "giu nguyen";
    // A link where the file goes, and one where its sibling is made.
    fs::create_symlink(outside, folder() / "bo-cai.exe");
    fs::create_symlink(outside, folder() / "bo-cai.exe.tam");

    auto written = write_private_executable(folder(), "bo-cai.exe", "#!/bin/sh\n");
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, folder() / "bo-cai.exe");
    EXPECT_FALSE(fs::is_symlink(*written));
    EXPECT_EQ(read_file(*written), "#!/bin/sh\n");
    EXPECT_EQ(mode(*written), 0700u);
    EXPECT_EQ(read_file(outside), "giu nguyen");
    EXPECT_FALSE(fs::exists(folder() / "bo-cai.exe.tam"));

    // Written again: the content is replaced whole.
    ASSERT_TRUE(write_private_executable(folder(), "bo-cai.exe", "moi").ok());
    EXPECT_EQ(read_file(*written), "moi");

    // Not into a folder open to others.
    fs::permissions(folder(), fs::perms(0777));
    EXPECT_FALSE(write_private_executable(folder(), "khac.exe", "x").ok());
    EXPECT_FALSE(fs::exists(folder() / "khac.exe"));
}

TEST_F(PrivateFilesTest, ReadingGivesTheSystemText) {
    std::ofstream(root / "tep") << "noi dung";
    fs::create_symlink(root / "tep", root / "lien-ket");
    struct Case {
        fs::path path;
        std::optional<std::string> content;
        std::string error;
    };
    const Case cases[] = {
        {root / "tep", "noi dung", ""},
        {root / "khong-co", std::nullopt, "No such file or directory"},
        {root / "lien-ket", std::nullopt, "Too many levels of symbolic links"},
        {root, std::nullopt, "Is a directory"},
    };
    for (const Case& c : cases) {
        const auto read = read_file_no_follow(c.path);
        ASSERT_EQ(read.ok(), c.content.has_value()) << c.path;
        if (read.ok()) EXPECT_EQ(*read, *c.content);
        else EXPECT_EQ(read.error(), c.error) << c.path;
    }
}

}  // namespace
}  // namespace orvane::os
