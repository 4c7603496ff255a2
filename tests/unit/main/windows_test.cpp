#include "main/windows.h"

#include <gtest/gtest.h>

#include "base/product.h"
#include "main_fixture.h"

namespace orvane::testing {
namespace {

using WindowsTest = MainFixture;

TEST_F(WindowsTest, EveryWindowGetsTheUserAgentAndThePolicy) {
    store_server("https://spa.example");
    const shell::WindowOptions options = build_app_window(app, "cai-dat", "index.html#cai-dat");
    EXPECT_EQ(options.label, "cai-dat");
    EXPECT_EQ(options.url, "index.html#cai-dat");
    EXPECT_EQ(options.user_agent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/130.0.0.0 Safari/537.36 OrvaneDesktop/1.1.0");
    ASSERT_TRUE(options.on_navigation);
    ASSERT_TRUE(options.on_new_window);
    auto window = open_main_window("index.html#thiet-lap");
    EXPECT_TRUE(options.on_navigation(*window, {"https://spa.example/backoffice"}));
    EXPECT_FALSE(options.on_navigation(*window, {"https://elsewhere.example/"}));
    // Only popups follow their page's title.
    EXPECT_FALSE(options.on_title);
}

TEST_F(WindowsTest, EveryWindowGetsThePageScriptOfTheState) {
    state->page_script = "window.trangThuNghiem = 1;";
    for (const char* label : {"chinh", "cai-dat", "in-1"}) {
        const shell::WindowOptions options = build_app_window(app, label, "index.html#thiet-lap");
        EXPECT_EQ(options.init_script, state->page_script) << label;
    }
}

TEST_F(WindowsTest, PrintAndPopupWindowsShareOneCounter) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");

    ASSERT_TRUE(open_print_window(app, "index.html#in-thu").ok());
    auto print_window = app.fake_window("in-1");
    ASSERT_TRUE(print_window);
    EXPECT_EQ(print_window->options.url, "index.html#in-thu");
    EXPECT_EQ(print_window->title, "In thử");
    EXPECT_EQ(print_window->options.inner_size.width, 420);
    EXPECT_EQ(print_window->options.inner_size.height, 640);
    EXPECT_EQ(print_window->options.user_agent, kUserAgent);
    EXPECT_TRUE(webview_on_local_page(*print_window));

    ASSERT_TRUE(main_window->request_new_window("https://spa.example/hoa-don/7"));
    EXPECT_TRUE(app.fake_window("in-2"));

    // A failed build still uses its number.
    app.fail_builds = "không dựng được cửa sổ";
    auto failed = open_print_window(app, "mat-mang.html?in=don&ma=1");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "không dựng được cửa sổ");
    app.fail_builds.reset();

    ASSERT_TRUE(open_print_window(app, "mat-mang.html?in=don&ma=2").ok());
    EXPECT_TRUE(app.fake_window("in-4"));
    EXPECT_FALSE(app.fake_window("in-3"));
}

TEST(PrintWindowLabel, OnlyTheCountersLabelsArePrintWindows) {
    struct Case {
        std::string_view label;
        bool print_window;
    };
    const Case cases[] = {
        {"in-1", true}, {"in-12", true}, {"chinh", false}, {"cai-dat", false},
        {"in", false},  {"vao-in-1", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_print_window_label(c.label), c.print_window) << c.label;
}

TEST_F(WindowsTest, OpenServerSiteMovesAndFocusesTheMainWindow) {
    store_server("https://spa.example");
    auto main_window = open_main_window("mat-mang.html");

    ASSERT_TRUE(open_server_site(app, "https://spa.example").ok());
    EXPECT_EQ(main_window->navigations, std::vector<std::string>{"https://spa.example/backoffice"});
    EXPECT_EQ(main_window->url(), "https://spa.example/backoffice");
    EXPECT_EQ(main_window->focus_count, 1);

    // Focus is a courtesy: failing to give it does not fail the move.
    main_window->fail_focus = true;
    EXPECT_TRUE(open_server_site(app, "https://spa.example").ok());
}

TEST_F(WindowsTest, OpenServerSiteFailures) {
    auto no_window = open_server_site(app, "https://spa.example");
    ASSERT_FALSE(no_window.ok());
    EXPECT_EQ(no_window.error(), "Không tìm thấy cửa sổ chính.");

    auto main_window = open_main_window("index.html#thiet-lap");
    for (const char* origin : {"", "https://spa example", "https://[::1"}) {
        auto result = open_server_site(app, origin);
        ASSERT_FALSE(result.ok()) << origin;
        EXPECT_EQ(result.error(), "Địa chỉ không hợp lệ.") << origin;
    }
    EXPECT_TRUE(main_window->navigations.empty());

    main_window->fail_navigation = "navigation refused";
    auto refused = open_server_site(app, "https://spa.example");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "navigation refused");
    EXPECT_EQ(main_window->focus_count, 0);
}

TEST_F(WindowsTest, MainWindowLocalPageFollowsItsCommittedAddress) {
    store_server("https://spa.example");
    auto main_window = open_main_window("index.html#thiet-lap");
    EXPECT_TRUE(webview_on_local_page(*main_window));

    ASSERT_TRUE(main_window->load("https://spa.example/backoffice"));
    EXPECT_FALSE(webview_on_local_page(*main_window));

    ASSERT_TRUE(main_window->navigate("mat-mang.html").ok());
    EXPECT_TRUE(webview_on_local_page(*main_window));

    ASSERT_TRUE(main_window->close().ok());
    EXPECT_FALSE(webview_on_local_page(*main_window));
}

// The engine's print() of a window: only a popup still on the blank page it started on, which
// the stored server's page filled, prints through the program, as that page's print would.
TEST_F(WindowsTest, OnlyAPopupOnItsBlankPagePrintsItsEnginePrintThroughTheProgram) {
    store_server("https://spa.example");
    {
        // The dialog, as no printer of the machine is asked.
        std::lock_guard lock(state->current_settings_mutex);
        state->current_settings.print_directly = false;
    }
    auto main_window = open_main_window("https://spa.example/backoffice");
    auto receipt = std::dynamic_pointer_cast<FakeWindow>(main_window->request_new_window("about:blank"));
    ASSERT_TRUE(receipt);
    ASSERT_TRUE(receipt->load("about:blank", true));  // the engine's first page of a popup
    ASSERT_TRUE(open_print_window(app, "mat-mang.html?in=don&ma=1").ok());
    auto print_window = app.fake_window("in-2");
    auto page = std::dynamic_pointer_cast<FakeWindow>(main_window->request_new_window("https://spa.example/hoa-don"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->load("https://spa.example/hoa-don"));

    for (const auto& window : {main_window, print_window, page})
        EXPECT_FALSE(window->options.on_print(window)) << window->label();
    ASSERT_TRUE(receipt->options.on_print(receipt));
    // After the engine's request has been answered.
    EXPECT_TRUE(receipt->prints.empty());
    app.run_posted();
    ASSERT_EQ(receipt->prints.size(), 1u);
    EXPECT_FALSE(receipt->prints[0].silent);
    for (const auto& window : {main_window, print_window, page}) EXPECT_TRUE(window->prints.empty());
}

TEST_F(WindowsTest, PopupWithoutAPageYetIsNotLocal) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    auto popup = main_window->request_new_window("https://spa.example/in");
    ASSERT_TRUE(popup);
    EXPECT_FALSE(webview_on_local_page(*popup));
}

}  // namespace
}  // namespace orvane::testing
