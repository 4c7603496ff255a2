/*
 * Tests the local order queue: trimming text to a number of characters, listing waiting orders,
 * moving an order between waiting, sent and failed, and clearing the offline data. Orders are put
 * straight into a temp store with fixture helpers, changed through the queue functions, then read
 * back field by field. The tests also show that unknown or malformed uids write nothing, and that
 * a failed order write keeps the order's previous state.
 */
#include "offline/order_queue.h"

#include "store_fixture.h"

namespace orvane::offline::testing {
namespace {

// The limit counts UTF-8 characters, not bytes: "đơ" is two characters in four bytes, and text at
// or under the limit comes back whole.
TEST(FirstCharacters, CutsWholeCharacters) {
    const std::string viet = "đơn hàng lỗi";  // 12 characters, more bytes
    const struct {
        std::string text;
        std::size_t limit;
        std::string kept;
    } cases[] = {
        {std::string(600, 'x'), 500, std::string(500, 'x')},
        {std::string(500, 'x'), 500, std::string(500, 'x')},
        {"", 500, ""},
        {viet, 12, viet},
        {viet, 2, "đơ"},
        {viet, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(first_characters(c.text, c.limit), c.kept) << c.text;

    std::string letters;
    // Each "ệ" is three bytes, yet 500 of them fit a limit of 500 while a trailing "x" is cut.
    for (int i = 0; i < 500; ++i) letters += "ệ";  // 1500 bytes
    EXPECT_EQ(first_characters(letters, 500), letters);
    EXPECT_EQ(first_characters(letters + "x", 500), letters);
}

class OrderQueueTest : public StoreTest {
protected:
    TestClock clock;
};

// Only "cho-gui" orders are listed, sorted ascending by the second argument of order(): 100, 200,
// 300 gives uids 1, 3, 2. Orders in other states are left out even when older, and an empty store
// gives "[]".
TEST_F(OrderQueueTest, PendingListsWaitingPayloadsOldestFirst) {
    EXPECT_EQ(pending_orders_json(*store), "[]");
    put(order(1, 100));
    put(order(2, 300));
    put(order(3, 200));
    put(order(4, 50, "loi"));
    put(order(5, 60, "da-gui"));
    const Json pending = Json::parse(pending_orders_json(*store));
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0]["uid"], uid(1));
    EXPECT_EQ(pending[1]["uid"], uid(3));
    EXPECT_EQ(pending[2]["uid"], uid(2));
    EXPECT_EQ(pending[0], order(1, 100).payload);  // the payload and nothing else
}

// Each row moves one stored order from a state with every field set.
TEST_F(OrderQueueTest, StateMoves) {
    struct Case {
        const char* from;
        const char* command;
        const char* to;
    };
    // Every command works from every state, including the state it leads to.
    const Case cases[] = {
        {"cho-gui", "sent", "da-gui"}, {"loi", "sent", "da-gui"},    {"da-gui", "sent", "da-gui"},
        {"cho-gui", "failed", "loi"},  {"da-gui", "failed", "loi"},  {"loi", "failed", "loi"},
        {"loi", "retry", "cho-gui"},   {"da-gui", "retry", "cho-gui"}, {"cho-gui", "retry", "cho-gui"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh uid per row keeps rows apart. The old sent_at, result and error show what each
        // command keeps or clears.
        LocalOrder before = order(++n, 500, c.from);
        before.sent_at = 700;
        before.result = Json{{"cu", true}};
        before.error = "cũ";
        put(before);
        // Moving the clock makes the sent time each row expects a new value.
        clock.now += 10;
        const std::string command = c.command;
        Result<void> done = command == "sent"     ? mark_order_sent(*store, before.uid, Json{{"id", n}}, clock.fn())
                            : command == "failed" ? mark_order_failed(*store, before.uid, "Sai giá")
                                                  : retry_order(*store, before.uid);
        ASSERT_TRUE(done) << done.error();
        const LocalOrder after = *get(before.uid);
        const std::string where = std::string(c.from) + " " + c.command;
        EXPECT_EQ(after.state, c.to) << where;
        EXPECT_EQ(after.payload, before.payload) << where;
        EXPECT_EQ(after.created_at, before.created_at) << where;
        // sent sets sent_at and result and clears error. failed and retry keep sent_at and result;
        // failed sets the error and retry clears it. Payload and created_at stay the same in every
        // row.
        if (command == "sent") {
            EXPECT_EQ(after.sent_at, clock.now) << where;
            EXPECT_EQ(after.result, (Json{{"id", n}})) << where;
            EXPECT_EQ(after.error, std::nullopt) << where;
        } else {
            EXPECT_EQ(after.sent_at, before.sent_at) << where;
            EXPECT_EQ(after.result, before.result) << where;
            EXPECT_EQ(after.error, command == "failed" ? std::optional<std::string>("Sai giá") : std::nullopt)
                << where;
        }
    }
}

// A null result is stored as null, and an empty message stays an empty string rather than no
// error. A 600-character message keeps its first 500. Retry puts the order back in the pending
// list.
TEST_F(OrderQueueTest, SentWithNullResultAndFailedWithEmptyMessage) {
    put(order(1, 1));
    ASSERT_TRUE(mark_order_sent(*store, uid(1), nullptr, clock.fn()));
    EXPECT_TRUE(get(uid(1))->result.is_null());
    ASSERT_TRUE(mark_order_failed(*store, uid(1), ""));
    EXPECT_EQ(get(uid(1))->error, "");
    ASSERT_TRUE(mark_order_failed(*store, uid(1), std::string(600, 'z')));
    EXPECT_EQ(get(uid(1))->error, std::string(500, 'z'));
    ASSERT_TRUE(retry_order(*store, uid(1)));
    EXPECT_EQ(Json::parse(pending_orders_json(*store)).size(), 1u);
}

TEST_F(OrderQueueTest, UnknownAndInvalidUidsWriteNothing) {
    put(order(1, 1));
    const auto before = tree(store_dir());
    // Ids of the wrong length, or containing a path, are invalid. Well-formed ids without a file
    // are not found, and all three commands give the same answer.
    const std::pair<std::string, const char*> cases[] = {
        {std::string(36, '-'), "Không tìm thấy đơn trên máy."},
        {uid(2), "Không tìm thấy đơn trên máy."},
        {uid(1).substr(1), "Mã đơn không hợp lệ."},
        {uid(1) + "0", "Mã đơn không hợp lệ."},
        {"../trang-thai", "Mã đơn không hợp lệ."},
    };
    for (const auto& [id, text] : cases) {
        EXPECT_EQ(mark_order_sent(*store, id, nullptr, clock.fn()).error(), text) << id;
        EXPECT_EQ(mark_order_failed(*store, id, "x").error(), text) << id;
        EXPECT_EQ(retry_order(*store, id).error(), text) << id;
    }
    // A file that is not sealed does not load, so it is reported as not found. It is removed
    // before the tree comparison.
    write(order_file(uid(3)), "not sealed");
    EXPECT_EQ(retry_order(*store, uid(3)).error(), "Không tìm thấy đơn trên máy.");
    fs::remove(order_file(uid(3)));
    EXPECT_EQ(tree(store_dir()), before);
}

TEST_F(OrderQueueTest, FailedOrderWriteKeepsThePreviousOrder) {
    put(order(1, 1));
    // With the order file blocked, the write fails with this prefix and the stored order keeps
    // "cho-gui".
    block_write_of(order_file(uid(1)));
    auto done = mark_order_sent(*store, uid(1), Json(1), clock.fn());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().rfind("Không ghi được dữ liệu trên máy: ", 0), 0u) << done.error();
    EXPECT_EQ(get(uid(1))->state, "cho-gui");
}

// Clearing deletes the package and resets both sync times and the next mark. It keeps the user,
// the sequence and every order, so codes already given are not handed out again.
TEST_F(OrderQueueTest, ClearForgetsTheDataAndTheMarksOnly) {
    put_data(Json{{"loai", "day-du"}});
    put(OfflineState{10, 9, "m", "an", "An", 7});
    put(order(1, 1));
    ASSERT_TRUE(clear_offline_data(*store));
    EXPECT_FALSE(fs::exists(data_file()));
    const OfflineState state = get_state();
    EXPECT_EQ(state.synced_at, 0u);
    EXPECT_EQ(state.full_synced_at, 0u);
    EXPECT_EQ(state.next_mark, std::nullopt);
    EXPECT_EQ(state.user, "an");
    EXPECT_EQ(state.user_name, "An");
    EXPECT_EQ(state.sequence, 7u);
    EXPECT_TRUE(get(uid(1)));

    put(OfflineState{10, 9, "m", "an", "An", 7});
    ASSERT_TRUE(clear_offline_data(*store));  // nothing to delete is no failure
    EXPECT_EQ(get_state().synced_at, 0u);
}

// A non-empty folder where the package should be cannot be deleted, yet the marks are still reset,
// so both steps run even when one fails.
TEST_F(OrderQueueTest, ClearReportsWhatItCouldNotDo) {
    // A package that cannot be deleted: a folder with content stands in its place.
    put(OfflineState{10, 9, "m", "an", "An", 7});
    fs::create_directories(data_file() / "x");
    auto cleared = clear_offline_data(*store);
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().rfind("Không xoá được dữ liệu trên máy: ", 0), 0u) << cleared.error();
    EXPECT_EQ(get_state().synced_at, 0u);  // the marks were still reset
    fs::remove_all(data_file());

    put_data(Json{{"loai", "day-du"}});
    put(OfflineState{10, 9, "m", "an", "An", 7});
    // Here the package is deleted first and the state write then fails; the deletion is not
    // undone, and the marks keep their old values.
    block_write_of(state_file());
    cleared = clear_offline_data(*store);
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().rfind("Không ghi được dữ liệu trên máy: ", 0), 0u) << cleared.error();
    EXPECT_FALSE(fs::exists(data_file()));  // done stays done
    EXPECT_EQ(get_state().synced_at, 10u);
}

}  // namespace
}  // namespace orvane::offline::testing
