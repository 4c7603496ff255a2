/*
 * Tests offline order creation: the temporary code and uuid text helpers, then
 * create_offline_order against a temp store with a test clock. The fixture seeds a data package
 * and a state record. Each test then checks the returned order, what landed in the store and the
 * state's sequence. The failure tests fix the order of steps: random bytes are drawn first, the
 * sequence is saved next, and the order file is written last. So a failure before the state write
 * leaves nothing, and one after it only skips a number.
 */
#include "offline/create_order.h"

#include "store_fixture.h"

namespace orvane::offline::testing {
namespace {

constexpr std::uint64_t kDay = 86'400;

// The code is the identifier's first four characters in upper case, a dash, and the sequence
// padded to four digits. Longer sequences are not cut, so 10000 gives "3FA9-10000".
TEST(TemporaryOrderCode, PrefixAndPadding) {
    const std::tuple<const char*, std::uint64_t, const char*> cases[] = {
        {"3fa9c0d1e2f3a4b5c6d7e8f90a1b2c3d", 1, "3FA9-0001"},
        {"3fa9c0d1e2f3a4b5c6d7e8f90a1b2c3d", 2, "3FA9-0002"},
        {"3fa9c0d1e2f3a4b5c6d7e8f90a1b2c3d", 9999, "3FA9-9999"},
        {"3fa9c0d1e2f3a4b5c6d7e8f90a1b2c3d", 10000, "3FA9-10000"},
        {"00abffffffffffffffffffffffffffff", 123456, "00AB-123456"},
    };
    for (const auto& [identifier, sequence, code] : cases) {
        EXPECT_EQ(temporary_order_code(identifier, sequence), code);
    }
}

// The 16 bytes are written as hex in 8-4-4-4-12 groups, with the high nibble of byte 6 forced to 4
// and the top two bits of byte 8 to 10. In the third fill, 0xb1 becomes 0x41 and 0x5a becomes
// 0x9a; with all 0xff, they become 0x4f and 0xbf.
TEST(UuidText, VersionAndVariantOverTheRandomBytes) {
    const std::array<std::uint8_t, 16> fills[] = {
        {},
        {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
        {0x3f, 0x25, 0x04, 0xe0, 0x4f, 0x89, 0xb1, 0xd3, 0x5a, 0x0c, 0x03, 0x05, 0xe8, 0x2c, 0x33, 0x01},
    };
    const char* expected[] = {
        "00000000-0000-4000-8000-000000000000",
        "ffffffff-ffff-4fff-bfff-ffffffffffff",
        "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
    };
    for (std::size_t i = 0; i < std::size(fills); ++i) EXPECT_EQ(uuid_v4_text(fills[i]), expected[i]);
}

class CreateOrderTest : public StoreTest {
protected:
    // Stops here if the base setup failed, before anything is written to the store.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StoreTest::SetUp());
        put_data(Json{{"loai", "day-du"}, {"so_ngay_mat_mang", 3}});
        // Fields in order: synced_at, full_synced_at, next_mark, user, user_name, sequence.
        put(OfflineState{clock.now, clock.now, std::nullopt, "an", "Lê An", 0});
    }
    // Every creation reads time from the test clock, so created_at and tao_luc are predictable.
    Result<LocalOrder> create(Json o) { return create_offline_order(*store, std::move(o), machine, clock.fn()); }
    static Json lines() { return Json{{"dong", {{{"ma", "dv1"}, {"sl", 1}}}}}; }

    TestClock clock;
    // The identifier's first four hex digits give every code in these tests the prefix "3FA9".
    OrderMachine machine{"3fa9c0d1e2f3a4b5c6d7e8f90a1b2c3d", "Quầy lễ tân"};
};

// The page's uid, ma_tam and ten_may are replaced. Keys the creator does not set, such as ghi_chu,
// pass through unchanged, and so do the lines.
TEST_F(CreateOrderTest, StoresAWaitingOrderWithItsSixKeys) {
    Json page_order = lines();
    page_order["uid"] = "tu-trang";
    page_order["ma_tam"] = "X-1";
    page_order["ten_may"] = "khác";
    page_order["ghi_chu"] = "giữ";
    auto created = create(page_order);
    ASSERT_TRUE(created) << created.error();
    const LocalOrder& o = *created;
    EXPECT_EQ(o.state, "cho-gui");
    EXPECT_EQ(o.created_at, clock.now);
    EXPECT_EQ(o.sent_at, std::nullopt);
    ASSERT_EQ(o.uid.size(), 36u);
    // Position 14 is the version digit and position 19 the variant digit of the generated uid.
    EXPECT_EQ(o.uid[14], '4');
    EXPECT_NE(std::string("89ab").find(o.uid[19]), std::string::npos) << o.uid;
    EXPECT_EQ(o.payload["uid"], o.uid);
    EXPECT_EQ(o.payload["ma_tam"], "3FA9-0001");
    EXPECT_EQ(o.payload["tao_luc"], format_utc_time(clock.now));
    EXPECT_EQ(o.payload["nguoi_tao"], "an");
    EXPECT_EQ(o.payload["ten_nguoi_tao"], "Lê An");
    EXPECT_EQ(o.payload["ten_may"], "Quầy lễ tân");
    EXPECT_EQ(o.payload["ghi_chu"], "giữ");
    EXPECT_EQ(o.payload["dong"], lines()["dong"]);

    const auto stored = get(o.uid);
    ASSERT_TRUE(stored);
    // The stored order must give the same JSON as the returned one.
    EXPECT_EQ(local_order_to_json(*stored), local_order_to_json(o));
    EXPECT_EQ(get_state().sequence, 1u);
    EXPECT_EQ(get_state().synced_at, clock.now);  // only the sequence changes

    auto second = create(lines());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->payload["ma_tam"], "3FA9-0002");
    EXPECT_NE(second->uid, o.uid);
}

// With no user in the state, both creator keys are null. A stored sequence of 9999 yields code
// 10000 because the number is incremented before it is formatted.
TEST_F(CreateOrderTest, UserlessStatusGivesNullCreator) {
    put(OfflineState{clock.now, clock.now, std::nullopt, std::nullopt, std::nullopt, 9999});
    auto created = create(lines());
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->payload["nguoi_tao"].is_null());
    EXPECT_TRUE(created->payload["ten_nguoi_tao"].is_null());
    EXPECT_EQ(created->payload["ma_tam"], "3FA9-10000");
}

// Each row rebuilds the data file and state, shifts the clock by its age, creates, then restores
// the clock. The rows show that 3 × 86400 s is accepted and one second more is not, and a clock
// set back is accepted. Age is checked before the order's shape, and anything but a JSON object is
// invalid. An object whose "dong" is missing, empty or not an array has no lines.
TEST_F(CreateOrderTest, RefusalsInTheirOrderWriteNothing) {
    const std::string no_data =
        "Máy chưa có dữ liệu của spa. Khi có mạng, mở phần mềm và đăng nhập để máy lấy dữ liệu.";
    const std::string too_old = "Dữ liệu trên máy đã cũ hơn 3 ngày. Cần có mạng để cập nhật trước khi tạo đơn tiếp.";
    const std::string invalid = "Đơn không hợp lệ.";
    const std::string no_lines = "Đơn chưa có dịch vụ hoặc sản phẩm nào.";
    struct Case {
        const char* name;
        std::int64_t age;  // seconds since the last save; negative: clock set back
        bool data;
        Json order;
        std::string answer;  // empty: accepted
    };
    const Case cases[] = {
        {"at the limit", 3 * kDay, true, lines(), ""},
        {"one second past", 3 * kDay + 1, true, lines(), too_old},
        {"stale and invalid: age first", 3 * kDay + 1, true, nullptr, too_old},
        {"clock set back", -5000, true, lines(), ""},
        {"no data package", 0, false, lines(), no_data},
        {"null", 0, true, nullptr, invalid},
        {"array", 0, true, Json::array({lines()}), invalid},
        {"text", 0, true, "đơn", invalid},
        {"number", 0, true, 5, invalid},
        {"empty object", 0, true, Json::object(), no_lines},
        {"empty lines", 0, true, Json{{"dong", Json::array()}}, no_lines},
        {"lines an object", 0, true, Json{{"dong", Json::object()}}, no_lines},
        {"lines a text", 0, true, Json{{"dong", "dv1"}}, no_lines},
    };
    // Tracks the stored sequence through accepted rows, so each rewritten state carries the count
    // already reached.
    std::uint64_t sequence = 0;
    for (const Case& c : cases) {
        fs::remove(data_file());
        if (c.data) put_data(Json{{"so_ngay_mat_mang", 3}});
        put(OfflineState{clock.now, clock.now, std::nullopt, "an", std::nullopt, sequence});
        const auto before = tree(store_dir());
        const std::uint64_t saved = clock.now;
        // Signed arithmetic lets a negative age move the clock back; -5000 sets it 5000 s before
        // the saved time.
        clock.now = static_cast<std::uint64_t>(static_cast<std::int64_t>(saved) + c.age);
        auto created = create(c.order);
        clock.now = saved;
        if (c.answer.empty()) {
            EXPECT_TRUE(created) << c.name << ": " << created.error();
            ++sequence;
        } else {
            ASSERT_FALSE(created) << c.name;
            EXPECT_EQ(created.error(), c.answer) << c.name;
            // A refusal must leave the store exactly as the snapshot taken before it.
            EXPECT_EQ(tree(store_dir()), before) << c.name;
        }
    }
}

// Zero sync times count as no data even though SetUp wrote a package, and the refusal leaves the
// sequence at 4.
TEST_F(CreateOrderTest, NoDataAfterClear) {
    put(OfflineState{0, 0, std::nullopt, "an", std::nullopt, 4});
    auto created = create(lines());
    ASSERT_FALSE(created);
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
    EXPECT_EQ(created.error().rfind("Máy chưa có dữ liệu của spa.", 0), 0u);
    EXPECT_EQ(get_state().sequence, 4u);
}

// The state is written before the order, so when it cannot be written no order exists and the
// sequence stays 0.
TEST_F(CreateOrderTest, FailedStatusWriteLeavesNoOrder) {
    block_write_of(state_file());
    auto created = create(lines());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().rfind("Không ghi được dữ liệu trên máy: ", 0), 0u) << created.error();
    EXPECT_TRUE(list_orders(*store).empty());
    EXPECT_EQ(get_state().sequence, 0u);
}

// The sequence is saved before the order write fails. So number 1 is spent, and the next creation
// gets 0002.
TEST_F(CreateOrderTest, FailedOrderWriteOnlySkipsANumber) {
    // A file where the order folder should be: no order can be written.
    fs::remove_all(store_dir() / "don");
    write(store_dir() / "don", "chặn");
    auto created = create(lines());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().rfind("Không ", 0), 0u) << created.error();
    EXPECT_EQ(get_state().sequence, 1u);

    fs::remove(store_dir() / "don");
    auto next = create(lines());
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->payload["ma_tam"], "3FA9-0002");  // never the code of the failed one
    EXPECT_EQ(list_orders(*store).size(), 1u);
}

// The injected source fails before anything is written, and its text follows the fixed prefix in
// the error.
TEST_F(CreateOrderTest, RandomSourceFailure) {
    auto created = create_offline_order(*store, lines(), machine, clock.fn(),
                                        [](std::span<std::uint8_t>) -> Result<void> { return fail("hết entropy"); });
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), "Không tạo được số ngẫu nhiên: hết entropy");
    EXPECT_EQ(get_state().sequence, 0u);
    EXPECT_TRUE(list_orders(*store).empty());
}

}  // namespace
}  // namespace orvane::offline::testing
