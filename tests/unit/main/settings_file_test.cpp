#include "main/settings_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "os/files.h"
#include "temp_dir.h"

namespace orvane {

void PrintTo(const ApplicationSettings& s, std::ostream* out) {
    *out << "{" << (s.server_address ? "\"" + *s.server_address + "\"" : "null") << ", "
         << (s.receipt_printer ? "\"" + *s.receipt_printer + "\"" : "null") << ", "
         << (s.print_directly ? "true" : "false") << "}";
}

namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public testing::TempDirTest {
protected:
    SettingsFileTest() : TempDirTest("settings") {}

    void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

ApplicationSettings settings(std::optional<std::string> server, std::optional<std::string> printer,
                             bool direct) {
    return ApplicationSettings{.server_address = std::move(server),
                               .receipt_printer = std::move(printer),
                               .print_directly = direct};
}

struct ReadCase {
    const char* label;
    std::string content;
    ApplicationSettings expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

class SettingsRead : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsRead, Content) {
    const fs::path path = root / "cai-dat.json";
    write(path, GetParam().content);
    EXPECT_EQ(read_settings_file(path), GetParam().expected);
    // Reading never touches the file.
    EXPECT_EQ(os::read_file(path), GetParam().content);
}

const ApplicationSettings kDefault = settings(std::nullopt, std::nullopt, true);
const ApplicationSettings kEmpty = settings(std::nullopt, std::nullopt, false);

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsRead,
    ::testing::Values(
        ReadCase{"full_object",
                 R"({"server_address":"https://spa.example","receipt_printer":"POS-80","print_directly":false})",
                 settings("https://spa.example", "POS-80", false)},
        ReadCase{"written_layout",
                 "{\n  \"server_address\": \"https://spa.example\",\n  \"receipt_printer\": "
                 "null,\n  \"print_directly\": true\n}",
                 settings("https://spa.example", std::nullopt, true)},
        ReadCase{"any_key_order",
                 R"({"print_directly":true,"receipt_printer":null,"server_address":"a"})",
                 settings("a", std::nullopt, true)},
        ReadCase{"white_space_around", " \r\n\t{\"print_directly\":true}\n\t \r\n",
                 settings(std::nullopt, std::nullopt, true)},
        ReadCase{"empty_object", "{}", kEmpty},
        ReadCase{"empty_array", "[]", kEmpty},
        ReadCase{"missing_flag_reads_false", R"({"server_address":"spa.example"})",
                 settings("spa.example", std::nullopt, false)},
        ReadCase{"address_kept_unchanged", R"({"server_address":" HTTP://Spa.Example/x/ "})",
                 settings(" HTTP://Spa.Example/x/ ", std::nullopt, false)},
        ReadCase{"escapes_resolved",
                 R"({"receipt_printer":"M\u00e1y in \"qu\u1ea7y\"","print\u005fdirectly":true})",
                 settings(std::nullopt, "Máy in \"quầy\"", true)},
        ReadCase{"raw_non_ascii", R"({"receipt_printer":"Máy in quầy"})",
                 settings(std::nullopt, "Máy in quầy", false)},
        ReadCase{"keys_case_sensitive", R"({"Print_Directly":true,"SERVER_ADDRESS":"a"})", kEmpty},
        ReadCase{"unknown_nested_key_skipped",
                 R"({"khac":{"a":[1,{"b":null}]},"server_address":"a","print_directly":true})",
                 settings("a", std::nullopt, true)},
        ReadCase{"unknown_key_twice", R"({"x":1,"x":"y","print_directly":true})",
                 settings(std::nullopt, std::nullopt, true)},
        ReadCase{"array_of_three", R"(["spa.example",null,true])",
                 settings("spa.example", std::nullopt, true)},
        ReadCase{"array_of_one", R"(["spa.example"])", settings("spa.example", std::nullopt, false)},
        ReadCase{"array_of_two", R"([null,"POS-80"])", settings(std::nullopt, "POS-80", false)},
        // Everything below is unusable and gives the defaults as a whole.
        ReadCase{"empty_file", "", kDefault},
        ReadCase{"white_space_only", " \n", kDefault},
        ReadCase{"flag_null", R"({"server_address":"a","print_directly":null})", kDefault},
        ReadCase{"flag_as_text", R"({"server_address":"a","print_directly":"true"})", kDefault},
        ReadCase{"flag_as_number", R"({"server_address":"a","print_directly":1})", kDefault},
        ReadCase{"address_as_number", R"({"server_address":5,"print_directly":false})", kDefault},
        ReadCase{"printer_as_boolean", R"({"receipt_printer":true,"print_directly":false})", kDefault},
        ReadCase{"address_twice", R"({"server_address":"a","server_address":"b"})", kDefault},
        ReadCase{"flag_twice_same_value", R"({"print_directly":false,"print_directly":false})",
                 kDefault},
        ReadCase{"text_after_object", R"({"server_address":"a","print_directly":false} x)", kDefault},
        ReadCase{"brace_after_object", R"({"print_directly":false}})", kDefault},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF{\"print_directly\":false}", kDefault},
        ReadCase{"four_elements", R"(["spa.example",null,true,null])", kDefault},
        ReadCase{"array_wrong_type", R"([null,null,"false"])", kDefault},
        ReadCase{"top_level_text", R"("spa.example")", kDefault},
        ReadCase{"top_level_null", "null", kDefault},
        ReadCase{"top_level_false", "false", kDefault},
        ReadCase{"invalid_utf8", "{\"receipt_printer\":\"M\xE1y\",\"print_directly\":false}",
                 kDefault},
        ReadCase{"truncated", R"({"server_address":"a","print_dir)", kDefault},
        ReadCase{"comment", "{\"print_directly\":false} // cu", kDefault},
        ReadCase{"too_deep_unknown_key",
                 "{\"x\":" + std::string(127, '[') + std::string(127, ']') +
                     ",\"print_directly\":false}",
                 kDefault}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsFileTest, MissingOrUnreadableFileGivesDefaults) {
    EXPECT_EQ(read_settings_file(root / "cai-dat.json"), kDefault);
    EXPECT_EQ(read_settings_file(root / "khong-co" / "cai-dat.json"), kDefault);
    fs::create_directory(root / "thu-muc.json");
    EXPECT_EQ(read_settings_file(root / "thu-muc.json"), kDefault);
    EXPECT_EQ(default_settings(), kDefault);
    // Reading does not create the folder.
    EXPECT_FALSE(fs::exists(root / "khong-co"));
}

// What stands at the settings path decides whether it is read at all: only a regular file (or a
// link to one) of at most 64 KiB; anything else starts as an unreadable file would, at once.
TEST_F(SettingsFileTest, OnlySmallRegularFilesAreRead) {
    const std::string stored = R"({"server_address":"spa.example","print_directly":false})";
    const ApplicationSettings read = settings("spa.example", std::nullopt, false);
    const auto padded = [&](std::size_t size) {
        return stored + std::string(size - stored.size(), ' ');
    };
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> make;
        ApplicationSettings expected;
    };
    const std::vector<Case> cases{
        {"regular", [&](const fs::path& p) { write(p, stored); }, read},
        {"exactly_64_KiB", [&](const fs::path& p) { write(p, padded(64 * 1024)); }, read},
        {"one_byte_more", [&](const fs::path& p) { write(p, padded(64 * 1024 + 1)); }, kDefault},
        {"link_to_regular",
         [&](const fs::path& p) {
             write(root / "that.json", stored);
             fs::create_symlink(root / "that.json", p);
         },
         read},
        // Without a writer, a blocking open would never return.
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, kDefault},
        // Endless zeros: read to the end, memory would grow without bound.
        {"link_to_dev_zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         kDefault},
        {"link_to_folder", [&](const fs::path& p) { fs::create_directory_symlink(root, p); },
         kDefault},
        {"dangling_link", [&](const fs::path& p) { fs::create_symlink(root / "none", p); },
         kDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path path = root / (std::string(c.label) + ".json");
        c.make(path);
        EXPECT_EQ(read_settings_file(path), c.expected);
    }
}

TEST_F(SettingsFileTest, WritesExactBytes) {
    struct Case {
        ApplicationSettings settings;
        std::string bytes;
    };
    const Case cases[] = {
        {default_settings(),
         "{\n  \"server_address\": null,\n  \"receipt_printer\": null,\n  \"print_directly\": true\n}"},
        {settings("https://spa.example", "Máy in quầy \"số 1\" \\ ₫", false),
         "{\n  \"server_address\": \"https://spa.example\",\n  \"receipt_printer\": \"Máy in quầy "
         "\\\"số 1\\\" \\\\ ₫\",\n  \"print_directly\": false\n}"},
        {settings("a\tb", "\n", true),
         "{\n  \"server_address\": \"a\\tb\",\n  \"receipt_printer\": \"\\n\",\n  "
         "\"print_directly\": true\n}"},
    };
    const fs::path path = root / "cai-dat.json";
    for (const auto& c : cases) {
        auto saved = save_settings_file(path, c.settings);
        ASSERT_TRUE(saved.ok()) << saved.error();
        EXPECT_EQ(os::read_file(path), c.bytes);
        EXPECT_EQ(read_settings_file(path), c.settings);
        EXPECT_FALSE(fs::exists(root / "cai-dat.json.tam"));
    }
}

TEST_F(SettingsFileTest, CreatesMissingFoldersAndReplacesOldFile) {
    const fs::path path = root / "config" / "com.kelvaro.orvane.desktop" / "cai-dat.json";
    ASSERT_TRUE(save_settings_file(path, settings("https://a.example", std::nullopt, true)).ok());
    ASSERT_TRUE(save_settings_file(path, settings("https://b.example", "POS", false)).ok());
    EXPECT_EQ(read_settings_file(path), settings("https://b.example", "POS", false));
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(SettingsFileTest, ParentThatIsAFileCannotBeCreated) {
    write(root / "config", "not a folder");
    auto saved = save_settings_file(root / "config" / "app" / "cai-dat.json", default_settings());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Không tạo được thư mục cài đặt: " + os::system_error_text(ENOTDIR));
    EXPECT_EQ(os::read_file(root / "config"), "not a folder");
}

TEST_F(SettingsFileTest, SiblingThatCannotBeWrittenKeepsOldFile) {
    const fs::path path = root / "cai-dat.json";
    ASSERT_TRUE(save_settings_file(path, default_settings()).ok());
    const auto before = os::read_file(path);
    fs::create_directory(root / "cai-dat.json.tam");

    auto saved = save_settings_file(path, settings("https://spa.example", "POS", false));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Không lưu được cài đặt: " + os::system_error_text(EISDIR));
    EXPECT_EQ(os::read_file(path), before);
}

TEST_F(SettingsFileTest, FailedRenameLeavesSiblingAndTarget) {
    // A non-empty folder where the file should be cannot be replaced by a rename.
    const fs::path path = root / "cai-dat.json";
    fs::create_directories(path / "ben-trong");

    auto saved = save_settings_file(path, settings("https://spa.example", std::nullopt, true));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Không lưu được cài đặt: " + os::system_error_text(EISDIR));
    EXPECT_TRUE(fs::is_directory(path / "ben-trong"));
    EXPECT_EQ(read_settings_file(root / "cai-dat.json.tam"),
              settings("https://spa.example", std::nullopt, true));
}

}  // namespace
}  // namespace orvane
