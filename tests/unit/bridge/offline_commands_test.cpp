/*
 * Tests the offline commands through the dispatcher against a real offline store in the fixture's
 * temporary folder. SetUp points XDG_CONFIG_HOME into that folder, opens the store and installs it
 * in the shared state the commands read. seed_data writes a data file and a state record for tests
 * that need stored data. The tests cover four things: which commands only the application's own
 * page may call, refusal when there is no store, status and save running off the UI thread, and an
 * order's path through the queue. They also check the identifier rules of offline_print.
 */
#include "bridge/offline_commands.h"

#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "offline/records.h"

namespace orvane::testing {
namespace {

using shell::Json;

constexpr const char* kServerPage = "https://spa.example/backoffice";
constexpr const char* kOfflinePage = "mat-mang.html";

class OfflineCommandsTest : public BridgeFixture {
protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        // Emplaced after the base SetUp, so that it uses the folder that SetUp prepared. It holds
        // the variable for the fixture's lifetime.
        config_home.emplace("XDG_CONFIG_HOME", (folder / "config").string());
        auto opened = offline::open_offline_store(folder / "data");
        ASSERT_TRUE(opened.ok()) << opened.error();
        // Installs the store in the state that every offline command shares.
        state->offline_store = std::move(opened).value();
    }
    // Valid only while state->offline_store is set; the absent-store test resets it and so must
    // not call this.
    offline::OfflineStore& store() { return *state->offline_store; }
    void seed_data() {
        // Seeds stored data, so that the refusals below can come only from the page rule.
        ASSERT_TRUE(offline::save_offline_data_file(store(), Json{{"loai", "day-du"}}));
        ASSERT_TRUE(offline::save_offline_state(store(), offline::offline_state_path(store()),
                                                {offline::now_unix_seconds(), 1, std::nullopt, "an", std::nullopt, 0}));
    }

    std::optional<ScopedEnvironment> config_home;
};

TEST_F(OfflineCommandsTest, ApplicationPageCommandsRefuseOtherPages) {
    seed_data();
    auto server = open_window("chinh", kServerPage);
    // Four commands limited to the application's own page. The empty order list and the single
    // window prove that neither create_order nor print ran.
    const std::pair<const char*, Json> calls[] = {
        {"offline_read_data", Json::object()},
        {"offline_create_order", Json{{"order", {{"dong", {1}}}}}},
        {"offline_retry", Json{{"uid", std::string(36, '0')}}},
        {"offline_print", Json{{"kind", "may"}, {"identifier", "abc"}}},
    };
    for (const auto& [command, arguments] : calls) {
        auto answer = call(command, arguments, server);
        EXPECT_EQ(rejected_text(answer), "Chỉ dùng trong trang của ứng dụng.") << command;
    }
    EXPECT_TRUE(offline::list_orders(store()).empty());
    EXPECT_EQ(app.windows.size(), 1u);

    // Wrong in both ways: the argument refusal comes first.
    auto answer = call("offline_retry", Json::object(), server);
    EXPECT_EQ(rejected_text(answer),
              "invalid args `uid` for command `offline_retry`: command offline_retry missing required key uid");
}

TEST_F(OfflineCommandsTest, AbsentStoreAnswersItsTextBeforeAnythingElse) {
    // With no store, every command that uses it refuses, even when called from the offline page.
    state->offline_store.reset();
    auto page = open_window("chinh", kOfflinePage);
    const std::pair<const char*, Json> calls[] = {
        {"offline_status", Json::object()},
        {"offline_read_data", Json::object()},
        {"offline_save_data", Json{{"data", Json::object()}, {"user", "an"}}},
        {"offline_pending", Json::object()},
        {"offline_mark_sent", Json{{"uid", "bad"}, {"result", nullptr}}},
        {"offline_mark_failed", Json{{"uid", "bad"}, {"message", "x"}}},
        {"offline_retry", Json{{"uid", "bad"}}},
        {"offline_clear", Json::object()},
        {"offline_create_order", Json{{"order", nullptr}}},
    };
    for (const auto& [command, arguments] : calls) {
        EXPECT_EQ(rejected_text(call(command, arguments, page)), "Không mở được kho dữ liệu trên máy.") << command;
    }
    // Acknowledging the banner only sets a flag in state and does not need the store.
    EXPECT_EQ(resolved_text(call("offline_banner_ack", Json::object(), page)), "null");
    EXPECT_TRUE(state->banner_acknowledged.load());
}

TEST_F(OfflineCommandsTest, StatusAndSaveRunOffTheUiThread) {
    auto server = open_window("chinh", kServerPage);
    app.hold_blocking = true;
    // Both commands are allowed from the server page, and both are queued as blocking tasks.
    auto status = call("offline_status", Json::object(), server);
    auto saved = call("offline_save_data", Json{{"data", {{"loai", "day-du"}}}, {"user", "an"}}, server);
    EXPECT_FALSE(status->settled());
    EXPECT_FALSE(saved->settled());
    app.run_blocking();
    EXPECT_EQ(resolved_text(saved), "null");
    EXPECT_EQ(Json::parse(resolved_text(status))["online"], true);
}

// Two orders are created on the offline page. The server page then reads the queue, marks one
// order sent and the other failed, and the offline page puts the failed one back.
TEST_F(OfflineCommandsTest, ServerWorksOffTheQueue) {
    seed_data();
    auto offline_page = open_window("chinh", kOfflinePage);
    const std::string first = resolved_text(call("offline_create_order", Json{{"order", {{"dong", {1}}}}}, offline_page));
    const std::string second = resolved_text(call("offline_create_order", Json{{"order", {{"dong", {2}}}}}, offline_page));
    const std::string first_uid = Json::parse(first)["uid"];
    const std::string second_uid = Json::parse(second)["uid"];
    // Field order of the record, not byte order.
    EXPECT_EQ(first.rfind("{\"uid\":\"" + first_uid + "\",\"state\":\"cho-gui\",\"payload\":{", 0), 0u) << first;

    auto server = open_window("cai-dat", kServerPage);
    const Json pending = Json::parse(resolved_text(call("offline_pending", Json::object(), server)));
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(resolved_text(call("offline_mark_sent", Json{{"uid", first_uid}, {"result", nullptr}}, server)), "null");
    // Both keys are required. A null result is accepted, but a missing one is refused.
    EXPECT_EQ(rejected_text(call("offline_mark_sent", Json{{"uid", second_uid}}, server)),
              "invalid args `result` for command `offline_mark_sent`: command offline_mark_sent missing required key "
              "result");
    EXPECT_EQ(rejected_text(call("offline_mark_failed", Json{{"uid", second_uid}, {"message", 5}}, server)),
              "invalid args `message` for command `offline_mark_failed`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(resolved_text(call("offline_mark_failed", Json{{"uid", second_uid}, {"message", "Sai"}}, server)),
              "null");
    // A failed order leaves the pending list, and a sent one does too.
    EXPECT_EQ(resolved_text(call("offline_pending", Json::object(), server)), "[]");
    EXPECT_EQ(resolved_text(call("offline_retry", Json{{"uid", second_uid}}, offline_page)), "null");
    // Retrying puts the failed order back into the pending list.
    EXPECT_EQ(Json::parse(resolved_text(call("offline_pending", Json::object(), server)))[0]["uid"], second_uid);

    const Json snapshot = Json::parse(resolved_text(call("offline_read_data", Json::object(), offline_page)));
    // Both orders are still stored, but only the retried one counts as pending.
    EXPECT_EQ(snapshot["don_tren_may"].size(), 2u);
    EXPECT_EQ(snapshot["may"]["phien_ban"], "1.1.0");
    EXPECT_EQ(snapshot["trang_thai"]["pending_count"], 1);

    EXPECT_EQ(resolved_text(call("offline_clear", Json::object(), server)), "null");
    // After clearing, the status reports that there is no data.
    EXPECT_EQ(Json::parse(resolved_text(call("offline_status", Json::object(), server)))["has_data"], false);
}

TEST_F(OfflineCommandsTest, PrintOpensTheReceiptViewForGoodIdentifiers) {
    auto page = open_window("chinh", kOfflinePage);
    struct Case {
        const char* kind;
        const char* identifier;
        bool opens;
    };
    // The kind must be exactly "may" or "don"; case, a trailing space, an accent and emptiness all
    // fail. Identifiers built from letters, digits and hyphens pass, and so does the empty one. An
    // underscore, a space, non-ASCII text, '&', '=' and a path all fail, so nothing can add a
    // query key or leave the page.
    const Case cases[] = {
        {"may", "3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
        {"don", "DH-2024-0001", true},
        {"may", "", true},
        {"MAY", "abc", false},
        {"may ", "abc", false},
        {"dón", "abc", false},
        {"", "abc", false},
        {"don", "a_b", false},
        {"don", "a b", false},
        {"don", "\xC4\x91", false},  // đ
        {"don", "1&in=may", false},
        {"don", "../index", false},
    };
    for (const Case& c : cases) {
        // The request count before this call shows whether the call built a window.
        const std::size_t built = app.build_requests.size();
        auto answer = call("offline_print", Json{{"kind", c.kind}, {"identifier", c.identifier}}, page);
        if (c.opens) {
            EXPECT_EQ(resolved_text(answer), "null") << c.kind << c.identifier;
            ASSERT_EQ(app.build_requests.size(), built + 1);
            // Kind and identifier go into the query unchanged, which is why the rules above
            // matter.
            EXPECT_EQ(app.build_requests.back().url,
                      std::string("mat-mang.html?in=") + c.kind + "&ma=" + c.identifier);
        } else {
            EXPECT_EQ(rejected_text(answer), "Mã đơn không hợp lệ.") << c.kind << c.identifier;
            EXPECT_EQ(app.build_requests.size(), built);
        }
    }
    // A window build failure reaches the page unchanged.
    app.fail_builds = "không dựng được cửa sổ";
    EXPECT_EQ(rejected_text(call("offline_print", Json{{"kind", "may"}, {"identifier", "a"}}, page)),
              "không dựng được cửa sổ");
}

}  // namespace
}  // namespace orvane::testing
