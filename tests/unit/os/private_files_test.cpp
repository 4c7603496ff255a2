/*
 * Tests private_temp_dir, write_private_executable and check_private_file_name with TMPDIR pointed
 * at the test root. private_temp_dir(prefix) wants <tmp>/<prefix><euid>. When that name holds
 * anything other than a 0700 folder owned by the user, it makes or reuses a folder named "<name>-"
 * plus six characters beside it, leaves the original untouched, and returns the same fresh folder
 * when asked again. write_private_executable writes a 0700 file and replaces a link in its place
 * instead of writing through it. It refuses a folder open to others, and two concurrent writers
 * leave one whole file with no sibling.
 */
#include "os/private_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "os/files.h"
#include "temp_dir.h"

namespace orvane::os {
namespace {

namespace fs = std::filesystem;

class PrivateFilesTest : public testing::TempDirTest {
protected:
    PrivateFilesTest() : TempDirTest("private") {}
    // The base SetUp comes first so that root exists before TMPDIR points at it.
    void SetUp() override {
        TempDirTest::SetUp();
        // The old value is saved so that TearDown can restore it, or unset the variable when it
        // was unset before.
        if (const char* old = ::getenv("TMPDIR")) old_tmpdir = old;
        ::setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        // TMPDIR is restored before the base TearDown removes root.
        if (old_tmpdir) ::setenv("TMPDIR", old_tmpdir->c_str(), 1); else ::unsetenv("TMPDIR");
        TempDirTest::TearDown();
    }
    // The name private_temp_dir("cho-") is expected to pick, for example root/cho-1000 for
    // effective uid 1000.
    fs::path folder() const { return root / ("cho-" + std::to_string(::geteuid())); }
    // lstat makes a link report itself. Keeping 07777 includes the setuid, setgid and sticky bits,
    // so a check for 0700 rules them out too.
    static unsigned mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    // Used to show that a write leaves no extra names in the folder.
    static std::set<std::string> names_in(const fs::path& path) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename());
        return names;
    }

    // Empty when TMPDIR was unset before the test.
    std::optional<std::string> old_tmpdir;
};

// The folder's name may be taken first by anyone who can write to the temporary folder: then a
// fresh folder of ours beside it, and what took the name is left alone.
TEST_F(PrivateFilesTest, FolderIsOursAloneOrAFreshOneBesideIt) {
    // Only root can give the folder to another owner; otherwise the "someone else's" case is just
    // a 0700 folder of ours and is not taken.
    const bool root_user = ::geteuid() == 0;
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> prepare;
        bool taken;
    };
    // When taken is true, private_temp_dir must not use the name. Any group or other bit, even
    // only 0010 as in 0710, makes the name taken.
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, false},
        {"already ours", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0700)); },
         false},
        {"open to others", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0755)); },
         true},
        {"open to the group", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0710)); },
         true},
        {"a link to a folder of ours",
         [this](const fs::path& p) {
             // The link's target is a 0700 folder of ours, yet the link itself still counts as
             // taken.
             fs::create_directory(root / "that");
             fs::permissions(root / "that", fs::perms(0700));
             fs::create_directory_symlink(root / "that", p);
         },
         true},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, true},
        {"someone else's",
         [&](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms(0700));
             if (root_user) {
                 // Hands the folder to another uid and gid.
                 ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             }
         },
         root_user},
    };
    for (const Case& c : cases) {
        // Only the contents are cleared, because root stays TMPDIR for the whole test.
        for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
        c.prepare(folder());
        struct stat before {};
        // The state before the call is kept so that the checks below can show the occupant was
        // left unchanged.
        const bool existed = ::lstat(folder().c_str(), &before) == 0;
        const auto made = private_temp_dir("cho-");
        ASSERT_TRUE(made.ok()) << c.name << ": " << made.error();
        EXPECT_EQ(mode(*made), 0700u) << c.name;
        struct stat info {};
        ASSERT_EQ(::lstat(made->c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.name;
        EXPECT_EQ(info.st_uid, ::geteuid()) << c.name;
        if (!c.taken) {
            EXPECT_EQ(*made, folder()) << c.name;
            continue;
        }
        EXPECT_EQ(made->parent_path(), root) << c.name;
        const std::string fresh = made->filename().string();
        // A fresh name is the taken name, a dash and six characters, for example "cho-1000-"
        // followed by six more.
        const std::string taken = folder().filename().string() + "-";
        EXPECT_EQ(fresh.rfind(taken, 0), 0u) << fresh;
        EXPECT_EQ(fresh.size(), taken.size() + 6) << fresh;
        struct stat after {};
        ASSERT_TRUE(existed && ::lstat(folder().c_str(), &after) == 0) << c.name;
        // The same inode, mode and owner show that the occupant was not replaced, changed or
        // chowned.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        // Asked again, the name is still taken: the same fresh folder serves again.
        const auto again = private_temp_dir("cho-");
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, *made) << c.name;
    }

    // A folder of the fresh form serves only when it is the user's alone.
    for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    // A file at the name forces the fresh form. Beside it sit a 0777 folder and a link, both in
    // the fresh form with six characters after the dash, and neither may be chosen.
    std::ofstream(folder()) << "x";
    const fs::path open_one = folder().string() + "-mo1234";
    fs::create_directory(open_one);
    fs::permissions(open_one, fs::perms(0777));
    fs::create_directory(root / "that");
    fs::permissions(root / "that", fs::perms(0700));
    const fs::path link = folder().string() + "-lk1234";
    fs::create_directory_symlink(root / "that", link);
    const auto made = private_temp_dir("cho-");
    ASSERT_TRUE(made.ok()) << made.error();
    EXPECT_NE(*made, open_one);
    EXPECT_NE(*made, link);
    EXPECT_EQ(mode(*made), 0700u);
}

TEST_F(PrivateFilesTest, InstallerIsWrittenWithoutFollowingLinks) {
    const auto made = private_temp_dir("cho-");
    ASSERT_TRUE(made.ok()) << made.error();
    const fs::path outside = root / "ngoai.txt";
    std::ofstream(outside) << "giu nguyen";
    // A link where the file goes.
    fs::create_symlink(outside, folder() / "bo-cai.exe");

    // A link already stands at the target's name and points outside the folder.
    auto written = write_private_executable(folder(), "bo-cai.exe", "#!/bin/sh\n");
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, folder() / "bo-cai.exe");
    // The link was replaced, not written through, as the unchanged outside file and the single
    // name left in the folder confirm.
    EXPECT_FALSE(fs::is_symlink(*written));
    EXPECT_EQ(read_file(*written), "#!/bin/sh\n");
    EXPECT_EQ(mode(*written), 0700u);
    EXPECT_EQ(read_file(outside), "giu nguyen");
    EXPECT_EQ(names_in(folder()), std::set<std::string>{"bo-cai.exe"});

    // Written again: the content is replaced whole.
    ASSERT_TRUE(write_private_executable(folder(), "bo-cai.exe", "moi").ok());
    EXPECT_EQ(read_file(*written), "moi");

    // Not into a folder open to others.
    fs::permissions(folder(), fs::perms(0777));
    EXPECT_FALSE(write_private_executable(folder(), "khac.exe", "x").ok());
    EXPECT_FALSE(fs::exists(folder() / "khac.exe"));
}

// Two copies of the program writing the same installer at once: every write succeeds, the file
// is always one whole installer, and no sibling stays behind.
TEST_F(PrivateFilesTest, TwoWritersAtOnceLeaveOneWholeFile) {
    const auto made = private_temp_dir("cho-");
    ASSERT_TRUE(made.ok()) << made.error();
    const fs::path target = *made / "bo-cai.exe";
    // Two 256 KiB contents, each made of a single repeated character, so any mixed or partial file
    // would fail to match either one.
    const std::string contents[] = {std::string(1 << 18, 'a'), std::string(1 << 18, 'b')};
    // The reader keeps polling while this count is above zero.
    std::atomic<int> writing = 2;
    std::atomic<int> failures = 0;
    const auto write = [&](const std::string& content) {
        for (int round = 0; round < 100; ++round) {
            auto written = write_private_executable(*made, "bo-cai.exe", content);
            if (!written) {
                ADD_FAILURE() << written.error();
                ++failures;
            }
        }
        --writing;
    };
    std::thread first(write, std::cref(contents[0]));
    std::thread second(write, std::cref(contents[1]));
    int reads = 0;
    while (writing > 0) {
        // An absent or empty read is skipped; any other read must equal one content in full.
        if (const auto now = read_file(target); now && !now->empty()) {
            EXPECT_TRUE(*now == contents[0] || *now == contents[1]) << now->size() << " bytes";
            ++reads;
        }
    }
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    // At least one read must have seen the file while the writers ran.
    EXPECT_GT(reads, 0);
    const auto last = read_file(target);
    EXPECT_TRUE(last == contents[0] || last == contents[1]);
    // No sibling from either writer stays behind.
    EXPECT_EQ(names_in(*made), std::set<std::string>{"bo-cai.exe"});
}

TEST_F(PrivateFilesTest, FileNamesAreCheckedBeforeWriting) {
    const auto made = private_temp_dir("cho-");
    ASSERT_TRUE(made.ok()) << made.error();
    struct Case {
        std::string name;
        std::string error;  // empty: it can be written
    };
    // 255 characters pass and 256 do not. A backslash, a space and a colon are allowed, but empty
    // names, ".", ".." and a slash are refused. Each error is the system's error text.
    const Case cases[] = {
        {std::string(255, 'a'), ""},
        {"a\\b c:d.exe", ""},
        {std::string(256, 'a'), "File name too long"},
        {"", "Invalid argument"},
        {".", "Invalid argument"},
        {"..", "Invalid argument"},
        {"a/b.exe", "Invalid argument"},
    };
    for (const Case& c : cases) {
        const auto checked = check_private_file_name(*made, c.name);
        // Success is compared as an empty string.
        EXPECT_EQ(checked ? "" : checked.error(), c.error) << c.name;
        if (c.error.empty()) {
            // Every name that passes the check must also be writable.
            EXPECT_TRUE(write_private_executable(*made, c.name, "x").ok()) << c.name;
        }
    }
    // A missing folder is reported with the system's text for a missing entry.
    EXPECT_EQ(check_private_file_name(root / "khong-co", "a.exe").error(), "No such file or directory");
}

}  // namespace
}  // namespace orvane::os
