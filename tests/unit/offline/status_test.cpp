/*
 * Tests how the offline status and snapshot JSON are built. offline_status_value gets hand-made
 * StoreContents and a fixed clock value, while offline_status_json and offline_snapshot_json read
 * a real store filled through the StoreTest fixture. The age table fixes how the allowed days, the
 * sync time and the current time give has_data, expired and seconds_left. The file tests fix which
 * orders are counted and require compact output with keys in byte order.
 */
#include "offline/status.h"

#include "store_fixture.h"

namespace orvane::offline::testing {
namespace {

constexpr std::uint64_t kDay = 86'400;
constexpr std::uint64_t kSaved = 1'700'000'000;

// One row of the age table: the optional data package, the sync time and now go in, and the four
// status fields are expected back.
struct AgeCase {
    const char* name;
    std::optional<Json> data;
    std::uint64_t synced_at;
    std::uint64_t now;
    bool has_data;
    bool expired;
    std::uint64_t seconds_left;
    std::uint64_t offline_days;
};

TEST(OfflineStatusValue, AgeAgainstTheAllowedDays) {
    const Json three_days = {{"so_ngay_mat_mang", 3u}};
    // The allowance is days times 86 400 seconds from synced_at. seconds_left stops at zero, and
    // reaching the limit exactly is still not expired. Days out of range fall back to 7, so 31
    // days at 8 days elapsed is expired. With 30 days at 29 elapsed, 30·86 400 − 29·86 400 = 86
    // 400 seconds are left. A clock behind synced_at gives the full allowance.
    const AgeCase cases[] = {
        {"just saved", three_days, kSaved, kSaved, true, false, 3 * kDay, 3},
        {"one second in", three_days, kSaved, kSaved + 1, true, false, 3 * kDay - 1, 3},
        {"exactly at the limit", three_days, kSaved, kSaved + 3 * kDay, true, false, 0, 3},
        {"one second past", three_days, kSaved, kSaved + 3 * kDay + 1, true, true, 0, 3},
        {"clock set back", three_days, kSaved, kSaved - 5000, true, false, 3 * kDay, 3},
        {"default seven days", Json::object(), kSaved, kSaved + 7 * kDay, true, false, 0, 7},
        {"days out of range", Json{{"so_ngay_mat_mang", 31u}}, kSaved, kSaved + 8 * kDay, true, true, 0, 7},
        {"thirty days", Json{{"so_ngay_mat_mang", 30u}}, kSaved, kSaved + 29 * kDay, true, false, kDay, 30},
        {"no data package", std::nullopt, kSaved, kSaved, false, true, 0, 7},
        {"never saved", three_days, 0, kSaved, false, true, 0, 3},
    };
    for (const AgeCase& c : cases) {
        StoreContents contents;
        contents.state.synced_at = c.synced_at;
        // Without a package, contents.data stays empty, and even at age zero the status must
        // report no data and expired.
        if (c.data) contents.data = stored_package(json::dump(*c.data));
        const Json status = offline_status_value(contents, true, c.now);
        EXPECT_EQ(status["has_data"], c.has_data) << c.name;
        EXPECT_EQ(status["expired"], c.expired) << c.name;
        EXPECT_EQ(status["seconds_left"], c.seconds_left) << c.name;
        EXPECT_EQ(status["offline_days"], c.offline_days) << c.name;
    }
}

TEST(OfflineStatusValue, RecordFieldsAsPagesSeeThem) {
    StoreContents contents;
    // A full_synced_at of 0 is expected back as null, and the sync seconds as an ISO UTC string
    // ending in Z.
    contents.state = {951'782'400, 0, "moc-7", "le.an", "Lê An", 12};
    contents.data = stored_package("{}");
    const Json status = offline_status_value(contents, false, 951'782'400);
    EXPECT_EQ(status["synced_at"], "2000-02-29T00:00:00Z");
    EXPECT_TRUE(status["full_synced_at"].is_null());
    EXPECT_EQ(status["next_mark"], "moc-7");
    EXPECT_EQ(status["user"], "le.an");
    EXPECT_EQ(status["user_name"], "Lê An");
    EXPECT_EQ(status["online"], false);
    // Exactly twelve keys, the same set the empty-store string lists, so no other state field
    // reaches the output.
    EXPECT_EQ(status.size(), 12u);
}

class StatusFilesTest : public StoreTest {};

TEST_F(StatusFilesTest, EmptyStore) {
    // The exact text: compact, keys in byte order, missing times and names as null, and the
    // default of 7 days.
    EXPECT_EQ(offline_status_json(*store, true),
              R"({"expired":true,"failed_count":0,"full_synced_at":null,"has_data":false,"next_mark":null,)"
              R"("offline_days":7,"online":true,"pending_count":0,"seconds_left":0,"synced_at":null,"user":null,)"
              R"("user_name":null})");
    const Json snapshot = Json::parse(offline_snapshot_json(*store, false, {"3fa9", "Quầy 1", "1.1.0"}));
    EXPECT_TRUE(snapshot["du_lieu"].is_null());
    EXPECT_EQ(snapshot["don_tren_may"], Json::array());
    EXPECT_EQ(snapshot["trang_thai"]["online"], false);
}

TEST_F(StatusFilesTest, CountsOnlyReadableWaitingAndRefusedOrders) {
    // Only an exact "cho-gui" or "loi" is counted. "Loi" and "cho-gui " with its trailing space
    // fall in neither count, and "da-gui" is counted in neither.
    const char* states[] = {"cho-gui", "cho-gui", "loi", "da-gui", "da-gui", "da-gui", "Loi", "cho-gui "};
    int n = 0;
    for (const char* state : states) {
        ++n;
        put(order(n, 100 + n, state));
    }
    write(order_file(uid(99)), "not sealed");  // unreadable: in neither count
    const Json status = Json::parse(offline_status_json(*store, true));
    EXPECT_EQ(status["pending_count"], 2);
    EXPECT_EQ(status["failed_count"], 1);
}

TEST_F(StatusFilesTest, LostDataPackageKeepsTheTimeButNotTheData) {
    put(OfflineState{kSaved, kSaved, std::nullopt, "an", std::nullopt, 0});
    const Json status = Json::parse(offline_status_json(*store, true));
    EXPECT_EQ(status["synced_at"], format_utc_time(kSaved));
    EXPECT_EQ(status["has_data"], false);
    EXPECT_EQ(status["expired"], true);
}

TEST_F(StatusFilesTest, SnapshotAnswersWhatItsStatusCounted) {
    put_data({{"loai", "day-du"}, {"khach", {{{"ten", "Hà"}}}}, {"so_ngay_mat_mang", 30}});
    put(OfflineState{now_unix_seconds(), now_unix_seconds(), std::nullopt, "an", "An", 2});
    LocalOrder old_one = order(1, 100);
    LocalOrder refused = order(2, 300, "loi");
    refused.error = "Hết hàng";
    LocalOrder sent = order(3, 200, "da-gui");
    sent.sent_at = 250;
    sent.result = Json{{"id", 8}};
    for (const auto& o : {old_one, refused, sent}) put(o);

    const std::string text = offline_snapshot_json(*store, true, {"3fa9c0", "Quầy 1", "1.1.0"});
    const Json snapshot = Json::parse(text);
    // Orders come newest created_at first: the refused one at 300 heads the list, then the one at
    // 200, then the one at 100.
    EXPECT_EQ(text.rfind(R"({"don_tren_may":[{"created_at":300,"error":"Hết hàng","payload":)", 0), 0u) << text;
    ASSERT_EQ(snapshot["don_tren_may"].size(), 3u);
    EXPECT_EQ(snapshot["don_tren_may"][1]["uid"], uid(3));
    EXPECT_EQ(snapshot["don_tren_may"][1]["result"], (Json{{"id", 8}}));
    // sent_at and error that were never set appear as null, not as missing keys.
    EXPECT_TRUE(snapshot["don_tren_may"][2]["sent_at"].is_null());
    EXPECT_TRUE(snapshot["don_tren_may"][2]["error"].is_null());
    EXPECT_EQ(snapshot["du_lieu"]["khach"][0]["ten"], "Hà");
    EXPECT_EQ(snapshot["may"], (Json{{"ma", "3fa9c0"}, {"phien_ban", "1.1.0"}, {"ten", "Quầy 1"}}));
    EXPECT_EQ(snapshot["trang_thai"]["pending_count"], 1);
    EXPECT_EQ(snapshot["trang_thai"]["failed_count"], 1);
    EXPECT_EQ(snapshot["trang_thai"]["offline_days"], 30);
    EXPECT_EQ(snapshot["trang_thai"]["has_data"], true);
    EXPECT_EQ(json::dump(snapshot), text);  // compact, every object's keys in byte order
}

}  // namespace
}  // namespace orvane::offline::testing
