#include "main/navigation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <utility>

#include "base/product.h"
#include "main_fixture.h"

namespace orvane::testing {
namespace {

using NavigationTest = MainFixture;

url::Url parsed(const std::string& text) {
    auto result = url::parse(text);
    EXPECT_TRUE(result.has_value()) << text;
    return result.value_or(url::Url{});
}

// A navigation the page started while handling the user's click.
shell::Navigation clicked(std::string url) { return shell::Navigation{std::move(url), false, true}; }

TEST(InternalUrl, OnlyOurSchemeAndThePageLocalSchemes) {
    struct Case {
        const char* url;
        bool internal;
    };
    const Case cases[] = {
        {"about:blank", true},
        {"about:srcdoc", true},
        {"ABOUT:blank", true},
        {"data:text/html,<p>x</p>", true},
        {"blob:https://spa.example/4b1e", true},
        {"orvane://localhost/index.html#thiet-lap", true},
        {"Orvane://localhost/mat-mang.html", true},
        {"http://localhost/", false},
        {"https://localhost:8443/index.html", false},
        {"http://127.0.0.1/", false},
        {"https://spa.example/backoffice", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:le-tan@spa.example", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_internal_url(parsed(c.url)), c.internal) << c.url;
}

TEST_F(NavigationTest, AllowedAddressesAgainstTheStoredServer) {
    struct Case {
        std::optional<std::string> stored;
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        // Nothing stored: our own pages only.
        {std::nullopt, "orvane://localhost/index.html#thiet-lap", true},
        {std::nullopt, "about:blank", true},
        {std::nullopt, "https://spa.example/backoffice", false},
        {std::nullopt, "http://localhost/", false},
        // The stored text is normalised first: a bare host means https.
        {"spa.example", "https://spa.example/backoffice", true},
        {"https://spa.example", "https://spa.example:443/khach?id=1#x", true},
        {"https://spa.example", "HTTPS://SPA.EXAMPLE/Backoffice", true},
        {"https://spa.example", "http://spa.example/backoffice", false},
        {"https://spa.example", "https://spa.example:8443/", false},
        {"https://spa.example", "https://www.spa.example/", false},
        {"https://spa.example", "https://spa.example.evil.example/", false},
        {"https://spa.example", "https://user@spa.example/", true},
        {"https://spa.example", "mailto:le-tan@spa.example", false},
        {"https://spa.example", "file:///backoffice", false},
        {"https://spa.example", "orvane://localhost/mat-mang.html", true},
        // Plain http is kept for a local host, with its port.
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/backoffice", true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8081/backoffice", false},
        {"http://127.0.0.1:8080", "https://127.0.0.1:8080/backoffice", false},
        {"http://localhost:3000", "http://localhost:3000/", true},
        {"http://localhost:3000", "http://localhost/", false},
        // A stored plain-http server that is not local counts as no server.
        {"http://spa.example", "http://spa.example/backoffice", false},
    };
    for (const Case& c : cases) {
        store_server(c.stored);
        EXPECT_EQ(allow_navigation(app, parsed(c.url)), c.allowed)
            << c.stored.value_or("(none)") << " " << c.url;
    }
}

TEST_F(NavigationTest, RefusedNavigationGoesToTheSystemHandler) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    struct Case {
        const char* url;
        bool proceeds;
        std::optional<std::string> handed_over;
    };
    const Case cases[] = {
        {"https://spa.example/backoffice", true, std::nullopt},
        {"https://maps.example/spa?q=1", false, "https://maps.example/spa?q=1"},
        {"http://spa.example/backoffice", false, "http://spa.example/backoffice"},
        {"HTTPS://Other.Example/Path", false, "https://other.example/Path"},
        {"mailto:le-tan@spa.example", false, "mailto:le-tan@spa.example"},
        {"tel:+84901234567", false, "tel:+84901234567"},
        {"ftp://files.example/a", false, std::nullopt},
        {"file:///etc/passwd", false, std::nullopt},
        {"not a url", false, std::nullopt},
    };
    for (const Case& c : cases) {
        app.opened.clear();
        main_window->user_activations = 1;
        EXPECT_EQ(handle_navigation(app, *main_window, clicked(c.url)), c.proceeds) << c.url;
        if (c.handed_over) {
            EXPECT_EQ(app.opened, std::vector<std::string>{*c.handed_over}) << c.url;
        } else {
            EXPECT_TRUE(app.opened.empty()) << c.url;
        }
    }
}

TEST_F(NavigationTest, AdoptingAnotherServerMovesThePolicyWithIt) {
    store_server("https://cu.example");
    auto main_window = open_main_window("https://cu.example/backoffice");
    main_window->user_activations = 1;
    EXPECT_TRUE(handle_navigation(app, *main_window, clicked("https://cu.example/backoffice")));
    store_server("https://moi.example");
    EXPECT_TRUE(handle_navigation(app, *main_window, clicked("https://moi.example/backoffice")));
    EXPECT_FALSE(handle_navigation(app, *main_window, clicked("https://cu.example/backoffice")));
    EXPECT_EQ(app.opened, std::vector<std::string>{"https://cu.example/backoffice"});
}

// The top-level page of a window: only the program puts our own pages, blank and data: pages
// there, whatever the window shows; a blob: counts by the origin of the page that made it.
TEST_F(NavigationTest, TopLevelPagesThatAPageCannotOpenByItself) {
    store_server("http://127.0.0.1:8080");
    struct Case {
        const char* from;  // the window's page when the navigation starts
        const char* url;
        bool by_program;
        bool proceeds;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/backoffice", "blob:http://127.0.0.1:8080/4b1e", false, true},
        {"http://127.0.0.1:8080/backoffice", "blob:http://127.0.0.2:8080/4b1e", false, false},
        {"http://127.0.0.1:8080/backoffice", "blob:null/4b1e", false, false},
        {"http://127.0.0.1:8080/backoffice", "orvane://localhost/index.html#cai-dat", false, false},
        {"http://127.0.0.1:8080/backoffice", "orvane://localhost/mat-mang.html", true, true},
        // A spa popup's opener.location, while the window shows our offline page.
        {"orvane://localhost/mat-mang.html", "orvane://localhost/mat-mang.html?in=don&ma=1", false,
         false},
        {"orvane://localhost/mat-mang.html", "orvane://localhost/index.html#cai-dat", false, false},
        {"orvane://localhost/index.html#thiet-lap", "orvane://localhost/mat-mang.html", true, true},
        // Not a local page: the same scheme elsewhere is no page of ours, not even by the program.
        {"orvane://localhost/index.html", "orvane://localhost:8080/mat-mang.html", true, false},
        {"orvane://localhost/index.html", "orvane://other/index.html", true, false},
        {"http://127.0.0.1:8080/backoffice", "about:blank", false, false},
        {"http://127.0.0.1:8080/backoffice", "about:srcdoc", false, false},
        {"orvane://localhost/index.html", "about:blank", false, false},
        {"about:blank", "about:blank", true, true},
        {"http://127.0.0.1:8080/backoffice", "data:text/html,<form>", false, false},
        {"orvane://localhost/index.html", "data:text/html,<form>", false, false},
        {"http://127.0.0.1:8080/backoffice", "http://127.0.0.1:8080/khach", false, true},
        {"http://127.0.0.1:8080/backoffice", "http://127.0.0.2:8080/", true, false},
    };
    auto main_window = open_main_window("index.html#thiet-lap");
    for (const Case& c : cases) {
        ASSERT_TRUE(main_window->load(c.from, true)) << c.from;
        EXPECT_EQ(handle_navigation(app, *main_window, {c.url, c.by_program}), c.proceeds)
            << c.from << " -> " << c.url;
    }
    EXPECT_TRUE(app.opened.empty());
}

// A page cannot send the desktop anything on its own: every hand-off uses up one click or key
// press of the user in that window, whichever way the page asks.
TEST_F(NavigationTest, HandOffsNeedTheUsersClickOneEach) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    EXPECT_FALSE(handle_navigation(app, *main_window, clicked("mailto:le-tan@spa.example")));
    EXPECT_FALSE(main_window->request_new_window("https://zalo.example/chat"));
    EXPECT_FALSE(handle_navigation(app, *main_window, clicked("https://zalo.example/")));
    EXPECT_TRUE(app.opened.empty());

    main_window->user_activations = 1;
    // Addresses that go nowhere leave the click for the next one.
    EXPECT_FALSE(handle_navigation(app, *main_window, clicked("ftp://files.example/")));
    EXPECT_FALSE(main_window->request_new_window("about:blank", "https://quang-cao.example"));
    EXPECT_FALSE(main_window->request_new_window("https://zalo.example/chat"));
    EXPECT_FALSE(handle_navigation(app, *main_window, clicked("tel:+84901234567")));
    EXPECT_EQ(app.opened, std::vector<std::string>{"https://zalo.example/chat"});
    EXPECT_EQ(main_window->user_activations, 0);
}

TEST_F(NavigationTest, ExternalAddressesAreWrittenOutAgain) {
    struct Case {
        std::string text;
        std::optional<std::string> passed;
    };
    const Case cases[] = {
        {"https://zalo.example/chat", "https://zalo.example/chat"},
        {"https://Zalo.Example:443/chat?a=1#b", "https://zalo.example/chat?a=1#b"},
        {"http://127.0.0.1:1", "http://127.0.0.1:1/"},
        {"https://zalo.example/a b\n\t/c", "https://zalo.example/a%20b/c"},
        {"https://zalo.example/\x01x", "https://zalo.example/%01x"},
        {"mailto:le-tan@spa.example?subject=Hẹn", "mailto:le-tan@spa.example?subject=H%E1%BA%B9n"},
        {"tel:+84901234567", "tel:+84901234567"},
        {"https://spa.example@zalo.example/", std::nullopt},
        {"https://user:pass@zalo.example/", std::nullopt},
        {"https://", std::nullopt},
        {"https://zalo .example/", std::nullopt},
        {"HTTPS://zalo.example/", std::nullopt},
        {" https://zalo.example/", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(external_address(c.text), c.passed) << c.text;
}

TEST_F(NavigationTest, OnlyFourPrefixesReachTheSystem) {
    struct Case {
        const char* text;
        bool passed;
    };
    const Case cases[] = {
        {"https://spa.example/", true},
        {"http://spa.example/", true},
        {"mailto:le-tan@spa.example", true},
        {"tel:0901234567", true},
        {"HTTPS://spa.example/", false},
        {"Mailto:le-tan@spa.example", false},
        {" https://spa.example/", false},
        {"https:/spa.example", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://files.example/", false},
        {"smb://server/share", false},
        {"", false},
    };
    for (const Case& c : cases) {
        app.opened.clear();
        open_in_browser(app, c.text);
        const std::vector<std::string> expected =
            c.passed ? std::vector<std::string>{c.text} : std::vector<std::string>{};
        EXPECT_EQ(app.opened, expected) << c.text;
    }
}

TEST_F(NavigationTest, SameOriginPageOpensAPopupThatFollowsItsTitle) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");

    shell::WindowHandle answered = main_window->request_new_window("https://spa.example/hoa-don/7");
    ASSERT_TRUE(answered);
    auto popup = app.fake_window("in-1");
    ASSERT_EQ(answered, popup);
    EXPECT_EQ(popup->options.url, "about:blank");
    EXPECT_EQ(popup->options.related_to, main_window);
    EXPECT_EQ(popup->title, "Orvane");
    EXPECT_TRUE(popup->options.page_may_close);
    EXPECT_EQ(popup->options.inner_size.width, 480);
    EXPECT_EQ(popup->options.inner_size.height, 760);
    // Where the page asked to be placed is the shell's to apply.
    EXPECT_FALSE(popup->options.maximized);
    EXPECT_EQ(popup->options.user_agent, kUserAgent);
    EXPECT_TRUE(app.opened.empty());

    // The engine loads the page into the popup through the same policy.
    EXPECT_TRUE(popup->load("https://spa.example/hoa-don/7"));
    popup->page_title_changed("Hoá đơn số 7");
    EXPECT_EQ(popup->title, "Hoá đơn số 7");
    popup->page_title_changed("");
    EXPECT_EQ(popup->title, "");

    // A popup's own links obey the policy and may open further popups.
    EXPECT_FALSE(popup->load("https://elsewhere.example/"));
    EXPECT_EQ(popup->url(), "https://spa.example/hoa-don/7");
    EXPECT_TRUE(popup->request_new_window("https://spa.example/in/8"));
    EXPECT_TRUE(app.fake_window("in-2"));
}

TEST_F(NavigationTest, PopupTitleFailureIsIgnored) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    ASSERT_TRUE(main_window->request_new_window("https://spa.example/a"));
    auto popup = app.fake_window("in-1");
    popup->fail_title = true;
    popup->page_title_changed("Hoá đơn");
    EXPECT_EQ(popup->title, "Orvane");
}

TEST_F(NavigationTest, OtherNewWindowRequestsAreDenied) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    main_window->user_activations = 100;
    struct Case {
        const char* url;
        std::optional<std::string> handed_over;
    };
    const Case cases[] = {
        {"https://zalo.example/chat", "https://zalo.example/chat"},
        {"http://spa.example/hoa-don", "http://spa.example/hoa-don"},
        {"mailto:le-tan@spa.example", "mailto:le-tan@spa.example"},
        {"about:srcdoc", std::nullopt},
        {"orvane://localhost/index.html#cai-dat", std::nullopt},
        {"data:text/html,<script>1</script>", std::nullopt},
        {"javascript:void(0)", std::nullopt},
    };
    for (const Case& c : cases) {
        app.opened.clear();
        EXPECT_FALSE(main_window->request_new_window(c.url)) << c.url;
        if (c.handed_over) {
            EXPECT_EQ(app.opened, std::vector<std::string>{*c.handed_over}) << c.url;
        } else {
            EXPECT_TRUE(app.opened.empty()) << c.url;
        }
    }
    EXPECT_EQ(app.build_requests.size(), 1u);  // the main window only
    EXPECT_EQ(state->print_window_counter.load(), 0u);
}

// Who asked decides: the stored server's own document (a frame of its origin too) gets its
// handle on a page of the stored server or on a blank window to fill; a request nothing tells
// the origin of gets the server's page in a window without a handle, as rel="noopener" would;
// another origin, an opaque one (a sandboxed frame, a sandboxed srcdoc) gets no window at all.
TEST_F(NavigationTest, TheRequestersOriginDecidesTheWindowAndTheHandle) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    main_window->user_activations = 100;
    struct Case {
        const char* url;
        const char* requester;
        bool window;
        bool handle;
    };
    const Case cases[] = {
        {"https://spa.example/trang", "https://spa.example", true, true},
        {"about:blank", "https://spa.example", true, true},
        {"https://spa.example/trang", "", true, false},
        {"about:blank", "", false, false},
        {"https://spa.example/trang", "null", false, false},
        {"about:blank", "null", false, false},
        {"https://spa.example/trang", "https://quang-cao.example", false, false},
        {"about:blank", "https://quang-cao.example", false, false},
        {"https://spa.example/trang", "http://spa.example", false, false},
        {"https://spa.example/trang", "https://spa.example:8443", false, false},
        // Not an origin as the engine's part writes one.
        {"https://spa.example/trang", "https://spa.example/backoffice", false, false},
    };
    for (const Case& c : cases) {
        const auto before = app.build_requests.size();
        const shell::WindowHandle answered = main_window->request_new_window(c.url, c.requester);
        EXPECT_EQ(static_cast<bool>(answered), c.handle) << c.url << " from " << c.requester;
        EXPECT_EQ(app.build_requests.size(), before + (c.window ? 1 : 0)) << c.url << " from " << c.requester;
        if (!c.window) continue;
        const shell::WindowOptions& built = app.build_requests.back();
        // Without a handle the window loads the page as the program's own.
        EXPECT_EQ(built.url, c.handle ? "about:blank" : c.url) << c.url << " from " << c.requester;
        EXPECT_EQ(built.related_to, c.handle ? main_window : nullptr) << c.url << " from " << c.requester;
        EXPECT_TRUE(built.page_may_close);
        EXPECT_EQ(built.title, "Orvane");
    }
    EXPECT_TRUE(app.opened.empty());
    // The spa's own document, in a window that by now shows another page, gets nothing either.
    ASSERT_TRUE(main_window->load("orvane://localhost/mat-mang.html", true));
    const auto before = app.build_requests.size();
    EXPECT_FALSE(main_window->request_new_window("https://spa.example/trang", "https://spa.example"));
    EXPECT_EQ(app.build_requests.size(), before);
}

// Windows without a click are limited only against a loop, and a request that cannot be told
// from a stranger's never spends what the spa's own pages may open.
TEST_F(NavigationTest, WindowsWithoutAClickAreCountedApartForTheServerAndTheRest) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    const auto opened_without_click = [&](const char* requester, int asked) {
        const auto before = app.build_requests.size();
        for (int i = 0; i < asked; ++i)
            main_window->request_new_window("https://spa.example/trang", std::string(requester), false);
        return app.build_requests.size() - before;
    };
    // A stranger's requests open nothing and use up nothing.
    EXPECT_EQ(opened_without_click("https://quang-cao.example", 100), 0u);
    EXPECT_EQ(opened_without_click("", 100), PopupBudget::kWindows);
    EXPECT_EQ(opened_without_click("https://spa.example", 100), PopupBudget::kWindows);
    // The user's own clicks still open theirs.
    EXPECT_TRUE(main_window->request_new_window("https://spa.example/trang", "https://spa.example", true));
    // Without a click, nothing goes to the system either.
    main_window->user_activations = 1;
    EXPECT_FALSE(main_window->request_new_window("https://zalo.example/", "https://spa.example", false));
    EXPECT_TRUE(app.opened.empty());
}

TEST(PopupBudget, CountsTheWindowsOfTheLastPeriod) {
    PopupBudget budget;
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    for (std::size_t i = 0; i < PopupBudget::kWindows; ++i)
        EXPECT_TRUE(budget.take(start + std::chrono::seconds(i))) << i;
    EXPECT_FALSE(budget.take(start + PopupBudget::kPeriod - std::chrono::milliseconds(1)));
    // The first one has left the period: one more, not a new batch.
    EXPECT_TRUE(budget.take(start + PopupBudget::kPeriod));
    EXPECT_FALSE(budget.take(start + PopupBudget::kPeriod));
}

TEST_F(NavigationTest, APopupCannotTakeTheTitleOfAProgramWindow) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    ASSERT_TRUE(main_window->request_new_window("https://spa.example/a"));
    auto popup = app.fake_window("in-1");
    const std::pair<const char*, bool> cases[] = {
        {"Cài đặt ứng dụng Orvane", false},
        {"In thử", false},
        {"Cài đặt ứng dụng Orvane ", false},
        {"  Cài   đặt ứng dụng Orvane", false},
        {"Cài\u00a0đặt ứng dụng\u202fOrvane", false},          // no-break spaces
        {"Cài đặt ứng\u200b dụng Orva\u200dne\u2060", false},  // zero-width characters
        {"Ca\u0300i đă\u0323t ư\u0301ng du\u0323ng Orvane", false},  // decomposed accents
        {"Cài đặt ứng dụng \u041ervane", false},                // Cyrillic О
        {"Cài đặt ứng dụng \uff2frvane", false},                // fullwidth Ｏ
        {"\u0406n thử", false},                                 // Cyrillic І
        {"Cài đặt ứng dụng Orvane - Khách", true},
        {"In thử lại", true},
        {"Hoá đơn số 7", true},
    };
    for (const auto& [title, taken] : cases) {
        std::ignore = popup->set_title("Orvane");
        popup->page_title_changed(title);
        EXPECT_EQ(popup->title, taken ? title : "Orvane") << title;
    }
}

TEST_F(NavigationTest, ANavigationNoClickLedToHandsNothingOver) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    main_window->user_activations = 100;
    EXPECT_FALSE(handle_navigation(app, *main_window, shell::Navigation{"tel:+84900000001", false, false}));
    EXPECT_TRUE(app.opened.empty());
    EXPECT_FALSE(handle_navigation(app, *main_window, shell::Navigation{"tel:+84900000001", false, true}));
    EXPECT_EQ(app.opened, std::vector<std::string>{"tel:+84900000001"});
}

// A mail program reads more than a mail needs (a file to attach, another to insert): only the
// parameters of a mail go, judged by their decoded names.
TEST(MailParameters, OnlyThoseOfAMailReachTheMailProgram) {
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:a@spa.example?subject=Ch%C3%A0o&body=H%E1%BA%B9n&cc=b@spa.example&bcc=c@spa.example&to=d@spa.example",
         "mailto:a@spa.example?subject=Ch%C3%A0o&body=H%E1%BA%B9n&cc=b@spa.example&bcc=c@spa.example&to=d@spa.example"},
        {"mailto:a@spa.example?SUBJECT=x&Body=y&%73ubject=z", "mailto:a@spa.example?SUBJECT=x&Body=y&%73ubject=z"},
        {"mailto:a@spa.example?attach=/etc/passwd", "mailto:a@spa.example"},
        {"mailto:a@spa.example?insert=/etc/passwd&body=x", "mailto:a@spa.example?body=x"},
        {"mailto:a@spa.example?attach%3D=/etc/passwd", "mailto:a@spa.example"},
        {"mailto:a@spa.example?attach%20=/etc/passwd", "mailto:a@spa.example"},
        {"mailto:a@spa.example?%2561ttach=/etc/passwd", "mailto:a@spa.example"},
        {"mailto:a@spa.example?attach[]=/etc/passwd", "mailto:a@spa.example"},
        {"mailto:a@spa.example?attachment=~/.ssh/id_rsa&subject=x", "mailto:a@spa.example?subject=x"},
        {"mailto:a@spa.example?body%00=x", "mailto:a@spa.example"},
        {"mailto:a@spa.example?subject=attach=1", "mailto:a@spa.example?subject=attach=1"},
        {"mailto:a@spa.example?subject=x#&attach=/etc/passwd", "mailto:a@spa.example?subject=x"},
        {"mailto:a@spa.example?&&subject=x&", "mailto:a@spa.example?subject=x"},
        {"mailto:a@spa.example", "mailto:a@spa.example"},
        {"https://spa.example/?attach=x#y", "https://spa.example/?attach=x#y"},
    };
    for (const auto& [address, kept] : cases) EXPECT_EQ(with_mail_parameters_only(address), kept) << address;
}

TEST_F(NavigationTest, FirstRunRefusesEveryServerPopup) {
    auto main_window = open_main_window("index.html#thiet-lap");
    main_window->user_activations = 1;
    EXPECT_FALSE(main_window->request_new_window("https://spa.example/"));
    EXPECT_EQ(app.opened, std::vector<std::string>{"https://spa.example/"});
    EXPECT_EQ(app.windows.size(), 1u);
}

TEST_F(NavigationTest, PopupThatFailsToBuildIsDeniedQuietly) {
    store_server("https://spa.example");
    auto main_window = open_main_window("https://spa.example/backoffice");
    app.fail_builds = "no window";
    EXPECT_FALSE(main_window->request_new_window("https://spa.example/hoa-don/7"));
    EXPECT_TRUE(app.opened.empty());
    EXPECT_EQ(app.build_requests.back().label, "in-1");
    app.fail_builds.reset();
    ASSERT_TRUE(main_window->request_new_window("https://spa.example/hoa-don/7"));
    EXPECT_TRUE(app.fake_window("in-2"));
}

}  // namespace
}  // namespace orvane::testing
