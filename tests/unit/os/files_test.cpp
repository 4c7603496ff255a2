/*
 * Tests replace_file, read_file and create_new_file inside a fresh temporary root, then the folder
 * lookups driven by environment variables. replace_file writes to a sibling path first, creating
 * any missing folders, and when it fails its error starts with the lead-in from WriteOptions that
 * matches the failed step. create_new_file never reuses a name that is already present, not even
 * one held by a dangling link. It puts " (n)" before the last extension, or at the end when there
 * is none.
 */
#include "os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "temp_dir.h"

namespace orvane::os {
namespace {

namespace fs = std::filesystem;

// Each failure names what failed through its own lead-in.
constexpr WriteOptions kLeads{.folder_failure_lead = "thư mục: ", .write_failure_lead = "ghi: "};

// Each test works under root, which the base fixture provides.
class FilesTest : public testing::TempDirTest {
protected:
    FilesTest() : TempDirTest("files") {}
};

TEST_F(FilesTest, ReplacesThroughSiblingAndCreatesFolders) {
    const fs::path target = root / "a" / "b" / "cai-dat.json";
    const fs::path sibling = root / "a" / "b" / "cai-dat.json.tam";
    ASSERT_TRUE(replace_file(target, sibling, "first").ok());
    // The second call replaces an existing target, and the missing sibling afterwards shows the
    // sibling was moved onto the target rather than left behind.
    ASSERT_TRUE(replace_file(target, sibling, "second").ok());
    EXPECT_EQ(read_file(target), "second");
    EXPECT_FALSE(fs::exists(sibling));
}

TEST_F(FilesTest, PrivateFilesAreOwnerOnly) {
    const fs::path target = root / "kho" / "khoa.bin";
    ASSERT_TRUE(replace_file(target, root / "kho" / "khoa.tam", "k", {.private_to_user = true}).ok());
    struct stat file_stat {}, dir_stat {};
    ASSERT_EQ(::stat(target.c_str(), &file_stat), 0);
    ASSERT_EQ(::stat(target.parent_path().c_str(), &dir_stat), 0);
    // Masking with 0777 drops the file-type and special bits, so the file must be exactly 0600 and
    // the folder replace_file created must be exactly 0700.
    EXPECT_EQ(file_stat.st_mode & 0777, 0600u);
    EXPECT_EQ(dir_stat.st_mode & 0777, 0700u);
}

TEST_F(FilesTest, FailedRenameKeepsTargetAndSibling) {
    // A folder standing where the file should go makes the rename fail.
    const fs::path target = root / "du-lieu.bin";
    // The folders already exist, so only the final rename can fail, and it reports EISDIR under
    // the write lead-in.
    fs::create_directory(target);
    fs::path sibling = root / "du-lieu.tam";
    auto failure = replace_file(target, sibling, "x", kLeads);
    ASSERT_FALSE(failure.ok());
    EXPECT_EQ(failure.error(), "ghi: " + system_error_text(EISDIR));
    EXPECT_TRUE(fs::is_directory(target));
    // A failed rename leaves the sibling in place with the written bytes.
    EXPECT_EQ(read_file(sibling), "x");
}

TEST_F(FilesTest, ParentThatIsAFileIsReported) {
    // This only makes "plain" a regular file, so its result does not matter.
    std::ignore = replace_file(root / "plain", root / "plain.tam", "x");
    auto failure = replace_file(root / "plain" / "child.json", root / "plain" / "child.tam", "y", kLeads);
    ASSERT_FALSE(failure.ok());
    // Making a folder under a regular file fails with ENOTDIR, reported under the folder lead-in.
    EXPECT_EQ(failure.error(), "thư mục: " + system_error_text(ENOTDIR));
    // A missing path gives an empty optional, not an error text.
    EXPECT_FALSE(read_file(root / "missing").has_value());
}

// A new file never takes the place of one that exists, whatever stands there.
TEST_F(FilesTest, NewFilesTakeTheNextFreeName) {
    const fs::path folder = root / "Tai xuong";
    struct Step {
        std::string name;
        std::string made;
    };
    // The steps run in order, and each expected name depends on what earlier steps made: the
    // user's hoa-don.pdf is already there, so the first request gets "(1)" and the next "(2)". A
    // second bao-cao.tar.gz becomes "bao-cao.tar (1).gz", because only the last extension is kept
    // apart.
    const Step steps[] = {
        {"hoa-don.pdf", "hoa-don (1).pdf"},
        {"hoa-don.pdf", "hoa-don (2).pdf"},
        {"bao-cao.tar.gz", "bao-cao.tar.gz"},
        {"bao-cao.tar.gz", "bao-cao.tar (1).gz"},
        {"README", "README"},
        {"README", "README (1)"},
        {"lien-ket", "lien-ket (1)"},
    };
    // The user's own file, and a dangling link that must not be followed.
    ASSERT_TRUE(replace_file(folder / "hoa-don.pdf", folder / "x.tam", "CUA-NGUOI-DUNG").ok());
    // A dangling link is still a taken name, so "lien-ket" yields "lien-ket (1)". The final check
    // shows nothing was created through the link.
    fs::create_symlink(root / "dich", folder / "lien-ket");
    for (const Step& step : steps) {
        auto made = create_new_file(folder, step.name);
        ASSERT_TRUE(made.ok()) << made.error();
        EXPECT_EQ(*made, folder / step.made);
        struct stat info {};
        ASSERT_EQ(::stat(made->c_str(), &info), 0);
        // New files are empty and carry no execute bit.
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 0111, 0u) << step.made;
    }
    EXPECT_EQ(read_file(folder / "hoa-don.pdf"), "CUA-NGUOI-DUNG");
    EXPECT_FALSE(fs::exists(root / "dich"));
}

}  // namespace
}  // namespace orvane::os

#include "os/folders.h"

namespace orvane::os {
namespace {

TEST(Folders, FollowXdgVariablesAndIgnoreRelativeOnes) {
    ::setenv("HOME", "/home/le-tan", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(config_dir(), std::filesystem::path("/cfg"));
    EXPECT_EQ(data_dir(), std::filesystem::path("/home/le-tan/.local/share"));
    EXPECT_EQ(temp_dir(), std::filesystem::path("/var/tmp"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(config_dir(), std::filesystem::path("/home/le-tan/.config"));
    EXPECT_EQ(temp_dir(), std::filesystem::path("/tmp"));
}

}  // namespace
}  // namespace orvane::os
