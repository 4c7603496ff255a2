/*
 * Tests the sealed files behind the offline records. It covers which uid texts become order file
 * paths under "don", and checks that each file opens only under the label of its own role. It also
 * checks how the status record and data package read back or fall back to defaults, that the
 * writers refuse values the reader would refuse, and how list_orders skips and orders what it
 * finds. RecordFilesTest builds on StoreTest, whose store, put, read, write and path helpers every
 * test uses. plant writes sealed text directly, so tests can feed the readers content the writers
 * never produce.
 */
#include "offline/records.h"

#include "offline/sealed.h"
#include "store_fixture.h"

namespace orvane::offline::testing {
namespace {

// Builds levels opening brackets followed by as many closing ones, so nested(2) is "[[]]". The
// result is a JSON array that many levels deep, used to probe the nesting limit.
std::string nested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

class RecordFilesTest : public StoreTest {
protected:
    // Makes an order with uid(n), a payload holding n, the given creation time, no sent time, a
    // null result and no error. The state defaults to "cho-gui".
    LocalOrder order(int n, std::uint64_t created_at, std::string state = "cho-gui") {
        return LocalOrder{uid(n), std::move(state), Json{{"n", n}, {"dong", {1}}}, created_at, {}, nullptr, {}};
    }
    // Seals text under a label and puts it where the store looks, bypassing the record writers.
    void plant(const fs::path& path, std::string_view label, std::string_view plaintext) {
        auto sealed = seal_bytes(*store, label, plaintext);
        // A fatal assertion inside a void helper only returns from plant, so the calling test
        // keeps running after a failed seal.
        ASSERT_TRUE(sealed);
        write(path, *sealed);
    }
};

// The cases show that length and characters decide. Any 36-byte text of hex digits and dashes in
// either case is accepted, even all dashes or all zeros. A multibyte letter fails even though it
// looks like 35 characters.
TEST_F(RecordFilesTest, OrderFileNames) {
    const fs::path don = store_dir() / "don";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true},
        {std::string(36, '-'), true},
        {std::string(36, '0'), true},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c330", false},    // 35
        {"3f2504e0-4f89-41d3-9a0c-0305e82c33011", false},  // 37
        {"3f2504e0-4f89-41d3-9a0c-0305e82c330g", false},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c330 ", false},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c33/1", false},
        {"3f2504e0-4f89-41d3-9a0c-0305e82c33\xC4\x91", false},  // đ: 36 bytes, 35 characters
        {"../../../../../../../../../../etc/pw", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases) {
        auto path = order_file_path(*store, text);
        ASSERT_EQ(path.has_value(), valid) << text;
        if (path) {
            // The path keeps the text exactly, case included, so the lower and upper spellings of
            // one uid name two different files.
            EXPECT_EQ(*path, don / (text + ".bin"));
        }
    }
}

TEST_F(RecordFilesTest, OrderRoundTripsThroughItsSealedFile) {
    LocalOrder o = order(1, 50, "da-gui");
    o.sent_at = 60;
    o.result = Json{{"ma", "HD-1"}};
    // put writes the sealed file. It must be owner-only (0600), leave no ".tam" file beside it,
    // and open under the "don" label to exactly the text local_order_to_json gives.
    put(o);
    const fs::path path = *order_file_path(*store, o.uid);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_FALSE(fs::exists(path.parent_path() / (o.uid + ".tam")));
    EXPECT_EQ(open_sealed(*store, "don", read(path)), local_order_to_json(o));
    auto back = load_local_order(*store, path);
    ASSERT_TRUE(back);
    EXPECT_EQ(local_order_to_json(*back), local_order_to_json(o));
    // A valid uid whose file was never written loads as nullopt rather than failing.
    EXPECT_EQ(load_local_order(*store, store_dir() / "don" / (uid(2) + ".bin")), std::nullopt);
}

TEST_F(RecordFilesTest, FilesOnlyOpenInTheirOwnRole) {
    put(order(1, 50));
    const fs::path order_path = *order_file_path(*store, uid(1));
    ASSERT_TRUE(save_offline_state(*store, offline_state_path(*store), OfflineState{1, 1, {}, {}, {}, 9}));
    // An order file copied over the status file does not open as status. read_offline_state then
    // falls back to defaults, so the sequence is 0 instead of the saved 9.
    fs::copy_file(order_path, offline_state_path(*store), fs::copy_options::overwrite_existing);
    EXPECT_EQ(read_offline_state(*store).sequence, 0u);
    // The same order file at the data path reads as no package at all.
    fs::copy_file(order_path, offline_data_path(*store));
    EXPECT_EQ(read_offline_data(*store), std::nullopt);
    ASSERT_TRUE(save_offline_data_file(*store, Json{{"khach", Json::array()}}));
    // A data package placed under an order file name loads as no order.
    fs::copy_file(offline_data_path(*store), store_dir() / "don" / (uid(4) + ".bin"));
    EXPECT_EQ(load_local_order(*store, store_dir() / "don" / (uid(4) + ".bin")), std::nullopt);
    // An order file under another name still reads: the uid inside is not compared with it.
    fs::copy_file(order_path, store_dir() / "don" / (uid(3) + ".bin"));
    EXPECT_EQ(load_local_order(*store, store_dir() / "don" / (uid(3) + ".bin"))->uid, uid(1));
    // Both uid(1) and its copy named uid(3) are listed, so a listing can hold two orders with one
    // uid.
    EXPECT_EQ(list_orders(*store).size(), 2u);
}

TEST_F(RecordFilesTest, StatusRecordReadsOrFallsBackToDefaults) {
    // With no status file yet, the defaults come back.
    EXPECT_EQ(offline_state_to_json(read_offline_state(*store)), offline_state_to_json(default_offline_state()));
    OfflineState state{5, 4, "m", "u", std::nullopt, 12};
    ASSERT_TRUE(save_offline_state(*store, offline_state_path(*store), state));
    EXPECT_EQ(offline_state_to_json(read_offline_state(*store)), offline_state_to_json(state));

    // Fields absent from a readable record take their defaults: sequence 3 is kept while synced_at
    // is 0 and user is empty.
    plant(offline_state_path(*store), "trang-thai", R"({"sequence":3})");
    auto partial = read_offline_state(*store);
    EXPECT_EQ(partial.sequence, 3u);
    EXPECT_EQ(partial.synced_at, 0u);
    EXPECT_EQ(partial.user, std::nullopt);
    // A present but null sequence makes the whole record unreadable, so every field falls back,
    // not only sequence.
    plant(offline_state_path(*store), "trang-thai", R"({"sequence":null})");
    EXPECT_EQ(offline_state_to_json(read_offline_state(*store)), offline_state_to_json(default_offline_state()));
    // Text that was never sealed also falls back instead of failing.
    write(offline_state_path(*store), "không phải tệp niêm phong");
    EXPECT_EQ(read_offline_state(*store).sequence, 0u);
}

TEST_F(RecordFilesTest, DataPackageReadsAsOneJsonValue) {
    EXPECT_EQ(read_offline_data(*store), std::nullopt);
    const Json data = Json::parse(R"({"loai":"day-du","khach":[{"so_dien_thoai":"0912","ten":"Chị Hoa"}]})");
    ASSERT_TRUE(save_offline_data_file(*store, data));
    EXPECT_EQ(read_offline_data(*store), data);
    // The package is kept as json::dump of the value, sealed under "du-lieu".
    EXPECT_EQ(open_sealed(*store, "du-lieu", read(offline_data_path(*store))), json::dump(data));

    // Any single JSON value reads, scalars and surrounding spaces included. Truncated text, two
    // values, empty text, a leading UTF-8 byte-order mark, a trailing comma, or 128 levels of
    // nesting make the package unreadable.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[1,2]", true},      {"\"chu\"", true},       {" 5 ", true},      {"null", true},
        {"{", false},         {"{} {}", false},        {"", false},        {"\xEF\xBB\xBF{}", false},
        {"{\"a\":1,}", false}, {nested(127), true},    {nested(128), false},
    };
    for (const auto& [text, readable] : cases) {
        plant(offline_data_path(*store), "du-lieu", text);
        EXPECT_EQ(read_offline_data(*store).has_value(), readable) << text;
    }
}

TEST_F(RecordFilesTest, RecordsTheReaderWouldRefuseAreNotWritten) {
    LocalOrder deep = order(1, 10);
    put(deep);
    const std::string before = read(*order_file_path(*store, deep.uid));

    // 127 levels in the payload are refused because the record's own object adds one level, making
    // 128.
    deep.payload = Json::parse(nested(127));
    auto refused = save_local_order(*store, *order_file_path(*store, deep.uid), deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Dữ liệu lồng nhau quá 127 tầng, không lưu được.");
    deep.payload = nullptr;
    deep.result = Json::parse(nested(127));
    EXPECT_FALSE(save_local_order(*store, *order_file_path(*store, deep.uid), deep));
    // Both refusals leave the earlier file byte for byte as it was.
    EXPECT_EQ(read(*order_file_path(*store, deep.uid)), before);

    // 126 levels inside the record are the most that save and read back.
    deep.result = Json::parse(nested(126));
    put(deep);
    auto back = load_local_order(*store, *order_file_path(*store, deep.uid));
    ASSERT_TRUE(back);
    EXPECT_EQ(json::depth(back->result), 126);

    // The package has no wrapper, so 127 levels save. Wrapping them in one more array makes 128,
    // which is refused, and the stored package remains.
    ASSERT_TRUE(save_offline_data_file(*store, Json::parse(nested(127))));
    EXPECT_TRUE(read_offline_data(*store));
    auto data_refused = save_offline_data_file(*store, Json::array({Json::parse(nested(127))}));
    ASSERT_FALSE(data_refused);
    EXPECT_EQ(json::depth(*read_offline_data(*store)), 127) << "the stored package stays";
}

TEST_F(RecordFilesTest, ListsReadableOrdersNewestFirst) {
    put(order(1, 100));
    put(order(2, 300, "loi"));
    put(order(3, 200, "da-gui"));
    const fs::path don = store_dir() / "don";
    // Things in "don" that are not order files, or not readable ones.
    fs::copy_file(*order_file_path(*store, uid(1)), don / (uid(4) + ".BIN"));
    fs::copy_file(*order_file_path(*store, uid(1)), don / (uid(5) + ".tam"));
    fs::copy_file(*order_file_path(*store, uid(1)), don / uid(6));
    fs::copy_file(*order_file_path(*store, uid(1)), don / ".bin");
    // A directory named like an order file and an unsealed garbage file must both be skipped
    // without failing the listing.
    fs::create_directory(don / (uid(7) + ".bin"));
    write(don / (uid(8) + ".bin"), "rác");
    // This record opens under "don" but lacks created_at, so the reader refuses it and it is not
    // listed.
    plant(don / (uid(9) + ".bin"), "don", R"({"uid":"x","state":"cho-gui","payload":{}})");

    std::vector<std::string> listed;
    for (const auto& o : list_orders(*store)) listed.push_back(o.uid);
    // Newest created_at first: 300, then 200, then 100.
    EXPECT_EQ(listed, (std::vector<std::string>{uid(2), uid(3), uid(1)}));

    // A missing "don" directory gives an empty list rather than an error.
    fs::remove_all(don);
    EXPECT_TRUE(list_orders(*store).empty());
}

TEST_F(RecordFilesTest, EqualTimesKeepTheListingOrder) {
    // uid(4) is the only newer order, at 500; the other three share 100.
    for (int n : {1, 2, 3, 4}) put(order(n, n == 4 ? 500 : 100));
    const fs::path don = store_dir() / "don";
    const std::vector<fs::path> listing = {don / (uid(3) + ".bin"), don / (uid(1) + ".bin"),
                                           don / (uid(4) + ".bin"), don / (uid(2) + ".bin")};
    std::vector<std::string> scanned;
    // scan_order_files returns orders in the order of the given paths without sorting, so uid(4)
    // at 500 stays third.
    for (const auto& o : scan_order_files(*store, listing)) scanned.push_back(o.uid);
    EXPECT_EQ(scanned, (std::vector<std::string>{uid(3), uid(1), uid(4), uid(2)}));

    // list_orders keeps the directory's own order among equal times.
    std::vector<std::string> in_directory;
    // Records the directory's iteration order for the three orders sharing time 100.
    for (const auto& entry : fs::directory_iterator(don)) {
        const auto name = entry.path().stem().string();
        if (name != uid(4)) in_directory.push_back(name);
    }
    std::vector<std::string> listed;
    for (const auto& o : list_orders(*store)) listed.push_back(o.uid);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed.front(), uid(4));
    // The check holds only if list_orders moves uid(4) first with a stable sort, so the equal-time
    // orders are not reshuffled.
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 1, listed.end()), in_directory);
}

}  // namespace
}  // namespace orvane::offline::testing
