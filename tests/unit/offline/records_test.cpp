/*
 * Tests the record code that needs no store. It covers the text forms of LocalOrder and
 * OfflineState, which inputs their readers accept or refuse, and the nesting limit. It also covers
 * the allowed offline days read from a package, how data_validity derives the time left from the
 * last save, json_field_text, and format_utc_time across the full uint64 range. Each test runs one
 * function over a table of inputs and expected results and prints the failing input.
 */
#include "offline/records.h"

#include <gtest/gtest.h>

namespace orvane::offline {
namespace {

constexpr std::string_view kUid = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

// Wraps inner in levels bracket pairs, so nested(2, "1") is "[[1]]".
std::string nested(int levels, std::string_view inner = "") {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(levels), ']');
}

TEST(LocalOrderJson, WritesEveryFieldInDeclarationOrder) {
    LocalOrder order{std::string(kUid), "cho-gui", Json::parse(R"({"z":1,"a":"đ","m":[true]})"), 1700000000,
                     {}, nullptr, {}};
    // The seven fields come out in a fixed order, with absent optionals written as null. The
    // payload's own keys come out sorted, so z,a,m becomes a,m,z.
    EXPECT_EQ(local_order_to_json(order),
              R"({"uid":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","state":"cho-gui","payload":{"a":"đ","m":[true],"z":1},)"
              R"("created_at":1700000000,"sent_at":null,"result":null,"error":null})");
    order.state = "loi";
    // The largest uint64 must be written in full and read back exactly; a double cannot hold this
    // value exactly.
    order.sent_at = 18446744073709551615ULL;
    order.result = Json::parse(R"({"ok":true})");
    // The quote and newline in error must come out escaped.
    order.error = "Hết \"hàng\"\n";
    const auto text = local_order_to_json(order);
    EXPECT_NE(text.find(R"("sent_at":18446744073709551615,"result":{"ok":true},"error":"Hết \"hàng\"\n"})"),
              std::string::npos)
        << text;
    auto back = local_order_from_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid, order.uid);
    EXPECT_EQ(back->state, "loi");
    EXPECT_EQ(back->payload, order.payload);
    EXPECT_EQ(back->created_at, order.created_at);
    EXPECT_EQ(back->sent_at, order.sent_at);
    EXPECT_EQ(back->result, order.result);
    EXPECT_EQ(back->error, order.error);
}

TEST(LocalOrderJson, GenericValueSortsKeys) {
    LocalOrder order{std::string(kUid), "da-gui", Json::object(), 5, 6, nullptr, {}};
    // The generic value dumps with sorted keys, unlike the fixed field order of
    // local_order_to_json.
    EXPECT_EQ(json::dump(local_order_to_value(order)),
              R"({"created_at":5,"error":null,"payload":{},"result":null,"sent_at":6,"state":"da-gui",)"
              R"("uid":"3f2504e0-4f89-41d3-9a0c-0305e82c3301"})");
}

TEST(LocalOrderJson, ReadsBothFormsAndRefusesWhatItMust) {
    struct Case {
        std::string text;
        bool readable;
    };
    // An object needs uid, state, payload and created_at; extra keys and surrounding whitespace
    // are allowed, and payload may be any value, even null. An array form needs 4 to 7 elements in
    // field order. Refused: duplicate keys, trailing text, a byte-order mark, missing required
    // fields, and non-string uid, state or error. Also refused: created_at or sent_at that is not
    // a whole non-negative number within uint64 (-1, 1.0, 1e3, "1", null or 2^64), and a scalar
    // top.
    const std::vector<Case> cases = {
        {R"({"uid":"u","state":"cho-gui","payload":{},"created_at":1,"sent_at":2,"result":[],"error":"x"})", true},
        {R"({"uid":"u","state":"cho-gui","payload":{},"created_at":1})", true},
        {R"({"created_at":1,"payload":null,"state":"s","uid":"u","khac":{"x":[1,2]}})", true},
        {" \t\r\n{\"uid\":\"u\",\"state\":\"s\",\"payload\":1,\"created_at\":0}\n ", true},
        {R"(["u","cho-gui",{},1])", true},
        {R"(["u","cho-gui",{},1,null,null,null])", true},
        {R"(["u","cho-gui",{},1,3,{"a":1},"sai"])", true},
        {R"({"uid":"u","state":"s","payload":{},"created_at":18446744073709551615})", true},
        {R"(["u","cho-gui",{},1,null,null,null,null])", false},  // 8 elements
        {R"(["u","cho-gui",{}])", false},
        {R"([])", false},
        {R"({"uid":"u","state":"s","payload":{}})", false},  // created_at missing
        {R"({"uid":"u","state":"s","created_at":1})", false},
        {R"({"state":"s","payload":{},"created_at":1})", false},
        {R"({"uid":"u","uid":"u","state":"s","payload":{},"created_at":1})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":1,"error":null,"error":null})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":1} x)", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":1}{})", false},
        {"\xEF\xBB\xBF{\"uid\":\"u\",\"state\":\"s\",\"payload\":{},\"created_at\":1}", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":-1})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":1.0})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":1e3})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":"1"})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":null})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":18446744073709551616})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":1,"sent_at":-3})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":1,"sent_at":"3"})", false},
        {R"({"uid":"u","state":"s","payload":{},"created_at":1,"error":5})", false},
        {R"({"uid":7,"state":"s","payload":{},"created_at":1})", false},
        {R"({"uid":"u","state":null,"payload":{},"created_at":1})", false},
        {R"("u")", false},
        {R"(5)", false},
        {R"(null)", false},
        {R"(true)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(local_order_from_json(c.text).has_value(), c.readable) << c.text;
    }
}

TEST(LocalOrderJson, MissingTrailingFieldsReadAsNull) {
    for (const std::string text : {R"(["u","s",{"a":1},9])", R"({"uid":"u","state":"s","payload":{"a":1},"created_at":9})"}) {
        // Both forms fill omitted trailing fields: sent_at and error become nullopt and result
        // becomes a JSON null.
        auto order = local_order_from_json(text);
        ASSERT_TRUE(order) << text;
        EXPECT_EQ(order->uid, "u");
        EXPECT_EQ(order->payload, Json::parse(R"({"a":1})"));
        EXPECT_EQ(order->created_at, 9u);
        EXPECT_EQ(order->sent_at, std::nullopt);
        EXPECT_TRUE(order->result.is_null());
        EXPECT_EQ(order->error, std::nullopt);
    }
}

TEST(LocalOrderJson, NestingLimitCountsTheRecordItself) {
    // The record's object is level 1, so a payload may hold 126 levels.
    const auto with_payload = [](const std::string& payload) {
        return R"({"uid":"u","state":"s","payload":)" + payload + R"(,"created_at":1})";
    };
    EXPECT_TRUE(local_order_from_json(with_payload(nested(126))));
    EXPECT_FALSE(local_order_from_json(with_payload(nested(127))));
    // The array form counts the same way, since its outer array is level 1.
    EXPECT_TRUE(local_order_from_json(R"(["u","s",)" + nested(126) + ",1]"));
    EXPECT_FALSE(local_order_from_json(R"(["u","s",)" + nested(127) + ",1]"));
}

TEST(OfflineStateJson, WritesAndReadsTheStatusRecord) {
    OfflineState state{10, 20, "moc-1", "le.an", "Lê An", 3};
    const auto text = offline_state_to_json(state);
    // Six fields in a fixed order; the initializer above fills them in that same order.
    EXPECT_EQ(text, R"({"synced_at":10,"full_synced_at":20,"next_mark":"moc-1","user":"le.an","user_name":"Lê An","sequence":3})");
    auto back = offline_state_from_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->synced_at, 10u);
    EXPECT_EQ(back->full_synced_at, 20u);
    EXPECT_EQ(back->next_mark, "moc-1");
    EXPECT_EQ(back->user, "le.an");
    EXPECT_EQ(back->user_name, "Lê An");
    EXPECT_EQ(back->sequence, 3u);
    // Defaults are zero times, zero sequence and null strings.
    EXPECT_EQ(offline_state_to_json(default_offline_state()),
              R"({"synced_at":0,"full_synced_at":0,"next_mark":null,"user":null,"user_name":null,"sequence":0})");
}

TEST(OfflineStateJson, MissingFieldsTakeDefaultsAndBadOnesRefuseTheRecord) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> sequence;  // none: unreadable
        std::optional<std::string> user = {};
    };
    // Unlike the order reader, every field is optional: {} and [] read as all defaults, and an
    // array fills fields by position, with the sixth being sequence. A seventh element, null,
    // negative or fractional numbers, wrong types, duplicate keys, a bare string or trailing text
    // refuse the whole record.
    const std::vector<Case> cases = {
        {R"({"sequence":3})", 3},
        {R"({})", 0},
        {R"([])", 0},
        {R"([1,2,null,"u"])", 0, "u"},
        {R"([1,2,null,"u",null,8])", 8, "u"},
        {R"({"user":"u","khac":1,"sequence":2})", 2, "u"},
        {R"([1,2,null,null,null,8,9])", std::nullopt},
        {R"({"sequence":null})", std::nullopt},
        {R"({"sequence":-1})", std::nullopt},
        {R"({"synced_at":1.5})", std::nullopt},
        {R"({"user":5})", std::nullopt},
        {R"({"sequence":1,"sequence":2})", std::nullopt},
        {R"("trang-thai")", std::nullopt},
        {R"({"sequence":1} 2)", std::nullopt},
    };
    for (const Case& c : cases) {
        auto state = offline_state_from_json(c.text);
        ASSERT_EQ(state.has_value(), c.sequence.has_value()) << c.text;
        if (!state) continue;
        EXPECT_EQ(state->sequence, *c.sequence) << c.text;
        EXPECT_EQ(state->user, c.user) << c.text;
        // No accepted case gives next_mark, including arrays whose third element is null.
        EXPECT_EQ(state->next_mark, std::nullopt) << c.text;
    }
}

TEST(AllowedOfflineDays, OnlyUnsignedOneToThirty) {
    // Only a top-level object whose so_ngay_mat_mang is an unsigned integer from 1 to 30 gives
    // that number. Zero, 31, negatives, fractions, 10.0, exponent form, strings, null, a missing
    // key, an array top, the uint64 maximum and no package all give 7.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {R"({"so_ngay_mat_mang":1})", 1},     {R"({"so_ngay_mat_mang":30})", 30},
        {R"({"so_ngay_mat_mang":3})", 3},     {R"({"so_ngay_mat_mang":0})", 7},
        {R"({"so_ngay_mat_mang":31})", 7},    {R"({"so_ngay_mat_mang":-5})", 7},
        {R"({"so_ngay_mat_mang":10.5})", 7},  {R"({"so_ngay_mat_mang":10.0})", 7},
        {R"({"so_ngay_mat_mang":1e1})", 7},   {R"({"so_ngay_mat_mang":"10"})", 7},
        {R"({"so_ngay_mat_mang":null})", 7},  {R"({})", 7},
        {R"([{"so_ngay_mat_mang":3}])", 7},   {R"({"so_ngay_mat_mang":18446744073709551615})", 7},
    };
    for (const auto& [text, days] : cases) {
        EXPECT_EQ(allowed_offline_days(Json::parse(text)), days) << text;
    }
    EXPECT_EQ(allowed_offline_days(std::nullopt), 7u);
}

TEST(DataValidity, TheAllowedDaysCountFromTheLastSave) {
    constexpr std::uint64_t kSaved = 1'700'000'000;
    constexpr std::uint64_t kThreeDays = 3 * 86'400;
    // The 3 in this package is what offline_days reports; without a package it is 7.
    const StoredPackage three_days{"{}", 3};
    struct Case {
        const char* name;
        std::optional<StoredPackage> data;
        std::uint64_t synced_at, now;
        bool has_data, within;
        std::uint64_t seconds_left;
    };
    // The window is days times 86400 seconds from synced_at and includes its end: exactly three
    // days later, seconds_left is 0 and within still holds, while one second later it does not. A
    // now before synced_at gives the full three days. synced_at 0 counts as never saved, so
    // has_data is false even with a package.
    const Case cases[] = {
        {"just saved", three_days, kSaved, kSaved, true, true, kThreeDays},
        {"last second", three_days, kSaved, kSaved + kThreeDays, true, true, 0},
        {"one second late", three_days, kSaved, kSaved + kThreeDays + 1, true, false, 0},
        {"clock set back", three_days, kSaved, kSaved - 5'000, true, true, kThreeDays},
        {"never saved", three_days, 0, kSaved, false, false, 0},
        {"no package", std::nullopt, kSaved, kSaved, false, false, 0},
    };
    for (const Case& c : cases) {
        OfflineState state;
        state.synced_at = c.synced_at;
        const DataValidity validity = data_validity(state, c.data, c.now);
        EXPECT_EQ(validity.has_data, c.has_data) << c.name;
        EXPECT_EQ(validity.within, c.within) << c.name;
        EXPECT_EQ(validity.seconds_left, c.seconds_left) << c.name;
        EXPECT_EQ(validity.offline_days, c.data ? 3u : 7u) << c.name;
    }
}

TEST(JsonFieldText, StringsAndNumbersOnly) {
    const Json item = Json::parse(
        R"({"id":12,"so":"0912","am":-4,"thuc":2.5,"lon":1e21,"nho":1e-7,"co":true,"rong":null,"ds":[1],"dt":{}})");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"id", "12"},   {"so", "0912"}, {"am", "-4"},          {"thuc", "2.5"},        {"lon", "1e21"},
        {"nho", "1e-7"}, {"co", std::nullopt}, {"rong", std::nullopt}, {"ds", std::nullopt}, {"dt", std::nullopt},
        {"khong-co", std::nullopt},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(json_field_text(item, key), text) << key;
    EXPECT_EQ(json_field_text(Json::parse(R"([{"id":1}])"), "id"), std::nullopt);
    EXPECT_EQ(json_field_text(Json("id"), "id"), std::nullopt);
}

TEST(FormatUtcTime, WholeRangeOfSeconds) {
    // Covers a leap day in a century year divisible by 400, a century year that is not leap (Feb
    // 28 then Mar 1), the last second of year 9999, a five-digit year, and the uint64 maximum,
    // whose date arithmetic must not overflow.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "1970-01-01T00:00:00Z"},
        {86'399, "1970-01-01T23:59:59Z"},
        {951'782'400, "2000-02-29T00:00:00Z"},
        {951'868'799, "2000-02-29T23:59:59Z"},
        {1'709'164'800, "2024-02-29T00:00:00Z"},
        {4'107'456'000, "2100-02-28T00:00:00Z"},
        {4'107'542'400, "2100-03-01T00:00:00Z"},
        {253'402'300'799, "9999-12-31T23:59:59Z"},
        {253'402'300'800, "10000-01-01T00:00:00Z"},
        {18'446'744'073'709'551'615ULL, "584554051223-11-09T07:00:15Z"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(format_utc_time(seconds), text) << seconds;
}

}  // namespace
}  // namespace orvane::offline
