// The two commands of the connectivity module as pages reach them through the dispatcher, with
// the real probe against the fixture HTTP server on 127.0.0.1.

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "test_server.h"

namespace orvane::testing {
namespace {

using shell::Json;

// Reads the answer under its own mutex. A rejection shows as "rejected: " followed by its JSON, a
// resolution as its text, and an unsettled answer as "<unanswered>".
std::string answer_of(const std::shared_ptr<PageAnswer>& answer) {
    std::lock_guard lock(answer->mutex);
    if (answer->rejected) return "rejected: " + answer->rejected->dump();
    return answer->resolved.value_or("<unanswered>");
}

class ConnectivityCommandsTest : public WithTestServer<BridgeFixture> {
protected:
    // Only the address changes; the rest of the held settings is stored back unchanged.
    void store_address(std::optional<std::string> address) {
        ApplicationSettings settings = held();
        settings.server_address = std::move(address);
        store(std::move(settings));
    }
};

TEST_F(ConnectivityCommandsTest, OfflineOpenMovesTheMainWindowWhoeverCalls) {
    store_address(server().origin());
    auto main_window = open_window("chinh", server().url("/backoffice"));
    auto popup = open_window("in-1", server().url("/backoffice/don"));
    // Whether the main window or a popup calls, the main window moves to mat-mang.html and gains
    // one focus, and the popup never moves.
    for (const auto& caller : {main_window, popup}) {
        SCOPED_TRACE(caller->label());
        main_window->navigations.clear();
        const int focused = main_window->focus_count;
        EXPECT_EQ(answer_of(call("offline_open", Json::object(), caller)), "null");
        EXPECT_EQ(main_window->navigations, std::vector<std::string>{"mat-mang.html"});
        EXPECT_EQ(main_window->current_url, "orvane://localhost/mat-mang.html");
        EXPECT_EQ(main_window->focus_count, focused + 1);
    }
    EXPECT_TRUE(popup->navigations.empty());

    ASSERT_TRUE(main_window->close().ok());
    // With the main window closed, the call still answers null and leaves the popup untouched.
    EXPECT_EQ(answer_of(call("offline_open", Json::object(), popup)), "null");
    EXPECT_TRUE(popup->navigations.empty());
    EXPECT_EQ(popup->focus_count, 0);
}

TEST_F(ConnectivityCommandsTest, CheckConnectionAnswersFromItsTaskAndSetsTheFlag) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool online_before;
        const char* answer;
        bool online_after;
    };
    const Case cases[] = {
        {"no server stored", std::nullopt, false, "false", false},
        {"no server stored, online", std::nullopt, true, "false", true},
        // Not found is an answer: the server is there.
        {"server answers", server().origin(), false, "true", true},
        {"nothing listens", "http://127.0.0.1:" + std::to_string(closed_port()), true, "false",
         false},
    };
    auto page = open_window("chinh", "mat-mang.html");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_address(c.stored);
        state->is_online = c.online_before;
        // Holding blocking work keeps the probe queued, so the answer can be seen unsettled after
        // dispatch. run_blocking then runs it to settle the answer.
        app.hold_blocking = true;
        bool handled = false;
        auto answer = call("offline_check_connection", Json::object(), page, &handled);
        EXPECT_TRUE(handled);
        EXPECT_FALSE(answer->settled());
        app.run_blocking();
        app.hold_blocking = false;
        EXPECT_EQ(answer_of(answer), c.answer);
        EXPECT_EQ(state->is_online.load(), c.online_after);
    }
    // A check evaluates nothing in the page.
    EXPECT_TRUE(page->scripts.empty());
}

}  // namespace
}  // namespace orvane::testing
