/*
 * Tests the settings command bodies directly against the fixture state, with one pass through the
 * dispatcher. The printer input reader accepts an object form and a two-element array form.
 * save_settings trims the printer name and updates the held settings before it writes the file. As
 * a result, a failed write leaves the new values in memory and the old file on disk. The window
 * commands build through the fake app, whose build_requests counts what was built and whose
 * fake_window finds a window by label.
 */
#include "bridge/settings_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge_fixture.h"
#include "base/product.h"

namespace orvane::testing {
namespace {

using bridge::PrinterSettingsInput;
using shell::Json;
using SettingsCommandsTest = BridgeFixture;

struct InputCase {
    const char* text;
    std::optional<std::string> printer;
    bool direct;
    // The printer and direct fields matter only when refusal is null.
    const char* refusal;  // null: accepted
};

TEST(PrinterSettingsInputTest, ObjectAndArrayFormsWithTheReadersTexts) {
    // In the object form print_directly is required, receipt_printer may be null or absent, and
    // unknown keys are ignored. The array form must have exactly two positional elements. Other
    // JSON types are refused, and the type they had is named.
    const InputCase cases[] = {
        {R"({"receipt_printer":"Quầy","print_directly":true})", "Quầy", true, nullptr},
        {R"({"print_directly":false,"receipt_printer":null})", std::nullopt, false, nullptr},
        {R"({"print_directly":true})", std::nullopt, true, nullptr},
        {R"({"print_directly":true,"receipt_printer":"A","ghi_chu":[1,{"x":2}]})", "A", true, nullptr},
        {R"(["Quầy",true])", "Quầy", true, nullptr},
        {R"([null,false])", std::nullopt, false, nullptr},
        {R"({"receipt_printer":"Quầy"})", {}, false, "missing field `print_directly`"},
        {R"({})", {}, false, "missing field `print_directly`"},
        {R"(["Quầy"])", {}, false, "invalid length 1, expected struct PrinterSettingsInput with 2 elements"},
        {R"([])", {}, false, "invalid length 0, expected struct PrinterSettingsInput with 2 elements"},
        {R"(["Quầy",true,1])", {}, false, "invalid length 3, expected fewer elements in array"},
        {R"({"receipt_printer":5,"print_directly":true})", {}, false,
         "invalid type: integer `5`, expected a string"},
        {R"({"receipt_printer":"A","print_directly":"yes"})", {}, false,
         R"(invalid type: string "yes", expected a boolean)"},
        {R"({"receipt_printer":"A","print_directly":null})", {}, false,
         "invalid type: null, expected a boolean"},
        {R"([true,true])", {}, false, "invalid type: boolean `true`, expected a string"},
        {R"(["A",1])", {}, false, "invalid type: integer `1`, expected a boolean"},
        {R"("Quầy")", {}, false, R"(invalid type: string "Quầy", expected struct PrinterSettingsInput)"},
        {R"(null)", {}, false, "invalid type: null, expected struct PrinterSettingsInput"},
        {R"(2.5)", {}, false, "invalid type: floating point `2.5`, expected struct PrinterSettingsInput"},
    };
    for (const InputCase& c : cases) {
        // The parsed value, as the shell hands it over.
        const auto read = bridge::read_printer_settings_input(Json::parse(c.text));
        if (c.refusal == nullptr) {
            ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
            EXPECT_EQ(read->receipt_printer, c.printer) << c.text;
            EXPECT_EQ(read->print_directly, c.direct) << c.text;
        } else {
            ASSERT_FALSE(read.ok()) << c.text;
            EXPECT_EQ(read.error(), c.refusal) << c.text;
        }
    }
}

TEST_F(SettingsCommandsTest, ReadSettingsOnAFreshMachine) {
    ScopedEnvironment name("COMPUTERNAME", "MAY-QUAY-1");
    store(default_settings());
    // A fresh machine has no address and no printer, and print_directly is true.
    EXPECT_EQ(bridge::read_settings(*state),
              R"({"settings":{"server_address":null,"receipt_printer":null,"print_directly":true},)"
              R"("version":"1.1.0","device_name":"MAY-QUAY-1"})");
    // The stored address is reported as held, even one that is not a usable origin.
    store(ApplicationSettings{"http://spa.example", std::nullopt, false});
    EXPECT_EQ(bridge::read_settings(*state),
              R"({"settings":{"server_address":"http://spa.example","receipt_printer":null,"print_directly":false},)"
              R"("version":"1.1.0","device_name":"MAY-QUAY-1"})");
}

// Unicode blanks such as no-break, ideographic and line-separator spaces are trimmed along with
// ASCII ones. A name that is blank after trimming is stored as no printer, and inner spaces are
// kept.
TEST_F(SettingsCommandsTest, SaveTrimsThePrinterAndBlanksMeanTheDefault) {
    store(ApplicationSettings{"https://spa.example", "Cũ", true});
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> stored;
    } cases[] = {
        {"  Máy in quầy \t\n", "Máy in quầy"},
        {"\u00a0\u3000Quầy 2\u2028", "Quầy 2"},
        {"   ", std::nullopt},
        {"\u00a0\t", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"Quầy  giữa", "Quầy  giữa"},
    };
    bool direct = false;
    for (const Case& c : cases) {
        // Alternates the flag so that every case also shows it being stored.
        direct = !direct;
        ASSERT_TRUE(bridge::save_settings(*state, PrinterSettingsInput{c.given, direct}).ok());
        const ApplicationSettings expected{"https://spa.example", c.stored, direct};
        EXPECT_EQ(held(), expected) << c.given.value_or("<null>");
        // The file read back holds the same values as memory.
        EXPECT_EQ(read_settings_file(state->settings_file), expected) << c.given.value_or("<null>");
    }
}

TEST_F(SettingsCommandsTest, AFailedWriteKeepsTheNewValuesInMemoryAndTheOldFile) {
    store(ApplicationSettings{"https://spa.example", "Cũ", true});
    ASSERT_TRUE(save_settings_file(state->settings_file, held()).ok());
    const auto old_text = settings_file_text();

    // The temporary sibling cannot be created: a folder stands in its place.
    auto sibling = state->settings_file;
    sibling += ".tam";
    // A directory standing at the temporary path makes creating the temporary file fail.
    std::filesystem::create_directories(sibling / "chan");

    const auto saved = bridge::save_settings(*state, PrinterSettingsInput{" Mới ", false});
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().starts_with("Không lưu được cài đặt: ")) << saved.error();
    // The prefix is followed by a non-empty detail from the writer.
    EXPECT_GT(saved.error().size(), std::string("Không lưu được cài đặt: ").size());
    EXPECT_EQ(settings_file_text(), old_text);
    // The trimmed new values are held even though the write failed.
    EXPECT_EQ(held(), (ApplicationSettings{"https://spa.example", "Mới", false}));
    EXPECT_NE(bridge::read_settings(*state).find(R"("receipt_printer":"Mới","print_directly":false)"),
              std::string::npos);

    // Through the dispatcher the page gets the writer's text unchanged.
    auto page = open_window("cai-dat", "index.html#cai-dat");
    auto answer = call("save_settings", Json{{"settings", {{"print_directly", true}}}}, page);
    // Locks the answer before reading it.
    std::lock_guard lock(answer->mutex);
    ASSERT_TRUE(answer->rejected.has_value());
    EXPECT_TRUE(answer->rejected->get<std::string>().starts_with("Không lưu được cài đặt: "));
}

TEST_F(SettingsCommandsTest, AFolderThatCannotBeMadeIsReported) {
    // The settings folder's parent is a file.
    std::ofstream(folder / "tep") << "x";
    // A path under a regular file, so creating the settings folder fails.
    state->settings_file = folder / "tep" / "com.kelvaro.orvane.desktop" / "cai-dat.json";
    const auto saved = bridge::save_settings(*state, PrinterSettingsInput{"Quầy", true});
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().starts_with("Không tạo được thư mục cài đặt: ")) << saved.error();
    // As with a failed write, memory keeps the new printer.
    EXPECT_EQ(held().receipt_printer, "Quầy");
}

TEST_F(SettingsCommandsTest, OpenSettingsBuildsOneWindowAndThenFocusesIt) {
    ASSERT_TRUE(bridge::open_settings(app).ok());
    auto window = app.fake_window("cai-dat");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->options.url, "index.html#cai-dat");
    EXPECT_EQ(window->title, "Cài đặt ứng dụng Orvane");
    EXPECT_EQ(window->options.inner_size.width, 560);
    EXPECT_EQ(window->options.inner_size.height, 720);
    EXPECT_FALSE(window->options.resizable);
    EXPECT_FALSE(window->options.maximized);
    EXPECT_EQ(window->options.user_agent, kUserAgent);
    EXPECT_TRUE(window->options.on_navigation);
    // The new window starts on a local page, so the local-page rule accepts it.
    EXPECT_TRUE(webview_on_local_page(*window));
    EXPECT_EQ(window->focus_count, 0);

    // A second call finds the open window and focuses it instead of building another.
    ASSERT_TRUE(bridge::open_settings(app).ok());
    EXPECT_EQ(app.build_requests.size(), 1u);
    EXPECT_EQ(window->focus_count, 1);

    // A focus that fails is no failure of the command.
    window->fail_focus = true;
    EXPECT_TRUE(bridge::open_settings(app).ok());
    EXPECT_EQ(app.build_requests.size(), 1u);

    // Once closed, the next call builds a new one.
    ASSERT_TRUE(window->close().ok());
    ASSERT_TRUE(bridge::open_settings(app).ok());
    EXPECT_EQ(app.build_requests.size(), 2u);
    EXPECT_TRUE(app.fake_window("cai-dat"));
    EXPECT_NE(app.fake_window("cai-dat"), window);
}

TEST_F(SettingsCommandsTest, OpenSettingsAnswersTheBuildFailure) {
    app.fail_builds = "không dựng được cửa sổ";
    const auto opened_settings = bridge::open_settings(app);
    ASSERT_FALSE(opened_settings.ok());
    EXPECT_EQ(opened_settings.error(), "không dựng được cửa sổ");
    // A failed build leaves no window registered.
    EXPECT_TRUE(app.windows.empty());
}

TEST_F(SettingsCommandsTest, TestPrintOpensNumberedPrintWindowsOnTheTestReceipt) {
    ASSERT_TRUE(bridge::test_print(app).ok());
    ASSERT_TRUE(bridge::test_print(app).ok());
    // Each call builds a new window, numbered in order from in-1.
    for (const char* label : {"in-1", "in-2"}) {
        auto window = app.fake_window(label);
        ASSERT_TRUE(window) << label;
        EXPECT_EQ(window->options.url, "index.html#in-thu");
        EXPECT_EQ(window->title, "In thử");
        EXPECT_EQ(window->options.inner_size.width, 420);
        EXPECT_EQ(window->options.inner_size.height, 640);
    }
    EXPECT_EQ(app.windows.size(), 2u);
}

TEST_F(SettingsCommandsTest, ReloadWithoutAUsableAddressLeavesTheWindowsAlone) {
    auto main_window = open_window("chinh", "mat-mang.html");
    // No address, a plain http address and text that is not an address all give the same refusal.
    for (const std::optional<std::string>& address :
         {std::optional<std::string>(), std::optional<std::string>("http://spa.example"),
          std::optional<std::string>("không phải địa chỉ")}) {
        store(ApplicationSettings{address, std::nullopt, true});
        const auto reloaded = bridge::reload_main_window(app, *state);
        ASSERT_FALSE(reloaded.ok());
        EXPECT_EQ(reloaded.error(), "Chưa có địa chỉ phần mềm.");
    }
    // The refusal comes before any navigation or focus.
    EXPECT_TRUE(main_window->navigations.empty());
    EXPECT_EQ(main_window->focus_count, 0);
}

TEST_F(SettingsCommandsTest, ReloadSendsTheMainWindowToTheServerEvenFromTheOfflinePage) {
    // The stored address is normalized: the host is lower-cased and the default port and trailing
    // slash are dropped. "/backoffice" is then appended for the navigation.
    store(ApplicationSettings{"https://Spa.Example:443/", std::nullopt, true});
    auto main_window = open_window("chinh", "mat-mang.html");
    ASSERT_TRUE(bridge::reload_main_window(app, *state).ok());
    EXPECT_EQ(main_window->navigations, std::vector<std::string>{"https://spa.example/backoffice"});
    EXPECT_EQ(main_window->url(), "https://spa.example/backoffice");
    EXPECT_EQ(main_window->focus_count, 1);

    ASSERT_TRUE(main_window->close().ok());
    // With the main window closed, the reload fails with a text of its own.
    const auto no_window = bridge::reload_main_window(app, *state);
    ASSERT_FALSE(no_window.ok());
    EXPECT_EQ(no_window.error(), "Không tìm thấy cửa sổ chính.");
}

}  // namespace
}  // namespace orvane::testing
