/*
 * Unit tests for orvane::json: parse and check on accepted and refused texts, the depth limit,
 * read_record's reading of named fields, the typed field readers, and the canonical text that dump
 * and write_record produce. Parameterized suites run one body over a table of labelled cases, and
 * each case's label becomes its test name and printed form. Refusal tests require parse and check
 * to give the same error text, and the depth refusal to be the only one of kind too_deep. Dump
 * cases fix the output form: object keys in byte order, bad UTF-8 bytes replaced, floats keeping a
 * decimal point or exponent.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace orvane::json {
namespace {

// Levels opening brackets then as many closing ones: 3 gives "[[[]]]", of depth 3.
std::string nested_arrays(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

// Each level wraps the value in an object: 2 gives {"a":{"a":1}}, of depth 2, since the innermost
// 1 adds no level.
std::string nested_objects(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(static_cast<std::size_t>(levels), '}');
    return text;
}

struct TextCase {
    const char* label;
    std::string text;
};

// Found by googletest through argument lookup, so a failing case prints its label instead of its
// text, which may hold invalid UTF-8 bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

class ParseAccepts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParseAccepts, Text) {
    auto value = parse(GetParam().text);
    EXPECT_TRUE(value.ok()) << value.error();
    auto checked = check(GetParam().text);
    EXPECT_TRUE(checked.ok()) << checked.error();
}

// The name generator uses each label as the test name, so labels must be unique and hold only
// letters, digits and underscores; 18446744073709551615 is the largest 64-bit unsigned value.
INSTANTIATE_TEST_SUITE_P(
    Json, ParseAccepts,
    ::testing::Values(TextCase{"white_space_around", " \t\r\n{\"a\":1} \t\r\n"},
                      TextCase{"empty_array", "[]"}, TextCase{"null", "null"},
                      TextCase{"text", "\"x\""}, TextCase{"zero", "0"},
                      TextCase{"largest_unsigned", "18446744073709551615"},
                      TextCase{"non_ascii_text", "\"Máy in quầy\""},
                      TextCase{"escaped_pair", "\"\\ud83d\\ude00\""}),
    [](const auto& info) { return std::string(info.param.label); });

class ParseRefuses : public ::testing::TestWithParam<TextCase> {};

// check must refuse with the same text as parse, word for word, not merely refuse.
TEST_P(ParseRefuses, Text) {
    auto value = parse(GetParam().text);
    ASSERT_FALSE(value.ok());
    EXPECT_FALSE(value.error().empty());
    auto checked = check(GetParam().text);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), value.error());
}

// A byte order mark, comments, a form feed and a no-break space are not JSON white space;
// overlong, surrogate-encoding and cut-off byte sequences are invalid UTF-8; 1e400 is beyond a
// double.
INSTANTIATE_TEST_SUITE_P(
    Json, ParseRefuses,
    ::testing::Values(
        TextCase{"empty", ""}, TextCase{"only_white_space", " \n "},
        TextCase{"byte_order_mark", "\xEF\xBB\xBF{}"},
        TextCase{"byte_order_mark_after_space", " \xEF\xBB\xBF{}"},
        TextCase{"trailing_text", "{} x"}, TextCase{"second_value", "{}{}"},
        TextCase{"trailing_comma_value", "[1],"}, TextCase{"line_comment", "{} // note"},
        TextCase{"block_comment", "/* note */ {}"}, TextCase{"comma_before_end", "[1,]"},
        TextCase{"single_quotes", "{'a':1}"}, TextCase{"form_feed", "\f{}"},
        TextCase{"no_break_space", "\xC2\xA0{}"}, TextCase{"leading_zero", "01"},
        TextCase{"nan", "NaN"}, TextCase{"too_large_float", "1e400"},
        TextCase{"invalid_byte_in_text", "\"a\xFF\""},
        TextCase{"overlong_slash", "\"\xC0\xAF\""},
        TextCase{"encoded_surrogate", "\"\xED\xA0\x80\""},
        TextCase{"truncated_sequence", "\"\xE1\x80\""},
        TextCase{"lone_escaped_surrogate", "\"\\ud800\""},
        TextCase{"raw_control_character", "\"a\x01\""},
        TextCase{"invalid_byte_outside_text", "[1]\xFF"}),
    [](const auto& info) { return std::string(info.param.label); });

// parse keeps the last of repeated keys at every level, unlike read_record, which refuses a
// repeated named field.
TEST(JsonParse, DuplicateKeysLastWins) {
    auto value = parse(R"({"a":1,"b":{"c":1,"c":2},"a":3})");
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(dump(*value), R"({"a":3,"b":{"c":2}})");
}

TEST(JsonParse, ErrorTextIsPlainAndValidUtf8) {
    auto trailing = parse("{} x");
    ASSERT_FALSE(trailing.ok());
    // Column 4 is the x: brace, brace, space, then the stray character.
    EXPECT_EQ(trailing.error(),
              "parse error at line 1, column 4: syntax error while parsing value - invalid "
              "literal; expected end of input");

    // The bad byte must not travel on in the message, which may be sent to a page.
    auto bad_byte = parse("\"a\xFF\"");
    ASSERT_FALSE(bad_byte.ok());
    // The message names UTF-8 but stays pure ASCII, so each byte is checked below 0x80.
    EXPECT_NE(bad_byte.error().find("UTF-8"), std::string::npos) << bad_byte.error();
    for (unsigned char c : bad_byte.error()) EXPECT_LT(c, 0x80) << bad_byte.error();
}

// With a list of names, check keeps only top-level keys on that list whose value is a scalar, null
// and false included; nested matches, container values and a non-object top give an empty object,
// and a repeated key keeps its last value.
TEST(JsonCheck, KeepsOnlyNamedTopLevelScalars) {
    static constexpr std::string_view kKeep[] = {"days", "name"};
    struct Case {
        const char* text;
        Json kept;
    };
    const Case cases[] = {
        {R"({"days":3,"name":"Hà","other":1})", {{"days", 3}, {"name", "Hà"}}},
        {R"({"days":3,"days":5})", {{"days", 5}}},
        {R"({"inner":{"days":3},"list":[{"days":4}]})", Json::object()},
        {R"({"days":{"n":3},"name":[1]})", Json::object()},
        {R"({"inner":{"x":[1,{"y":2}]},"days":null,"name":false})", {{"days", nullptr}, {"name", false}}},
        {R"([{"days":3},"days",3])", Json::object()},
        {R"("days")", Json::object()},
    };
    for (const Case& c : cases) {
        auto kept = check(c.text, kKeep);
        ASSERT_TRUE(kept.ok()) << c.text << ": " << kept.error();
        EXPECT_EQ(*kept, c.kept) << c.text;
    }
}

// check shares parse's limit: exactly kMaxDepth levels pass, one more gives the too_deep() text.
TEST(JsonCheck, DepthLimitAsParse) {
    EXPECT_TRUE(check(nested_arrays(kMaxDepth)).ok());
    EXPECT_TRUE(check(nested_objects(kMaxDepth)).ok());
    EXPECT_EQ(check(nested_arrays(kMaxDepth + 1)).error(), too_deep());
    EXPECT_EQ(check(nested_objects(kMaxDepth + 1)).error(), too_deep());
}

// Callers tell the depth refusal from every other one by its kind, never by its text.
TEST(JsonErrors, OnlyTheDepthRefusalIsOfKindTooDeep) {
    constexpr std::string_view kNames[] = {"x"};
    const std::string deep = nested_arrays(kMaxDepth + 1);
    EXPECT_EQ(parse(deep).error_kind(), ErrorKind::too_deep);
    EXPECT_EQ(check(deep).error_kind(), ErrorKind::too_deep);
    // The outer object adds one level to kMaxDepth arrays, so read_record meets the limit here
    // too.
    EXPECT_EQ(read_record("{\"x\":" + nested_arrays(kMaxDepth) + "}", kNames, "struct X").error_kind(),
              ErrorKind::too_deep);
    // A repeated named field and every syntax failure are kind other.
    for (std::string_view other : {"{", "[1,]", "\xEF\xBB\xBF{}", "{\"x\":1,\"x\":2}", ""}) {
        const auto read = read_record(other, kNames, "struct X");
        ASSERT_FALSE(read.ok()) << other;
        EXPECT_EQ(read.error_kind(), ErrorKind::other) << other;
    }
}

TEST(JsonDepth, LimitForArraysAndObjects) {
    for (auto make : {nested_arrays, nested_objects}) {
        auto deepest = parse(make(kMaxDepth));
        ASSERT_TRUE(deepest.ok()) << deepest.error();
        EXPECT_EQ(depth(*deepest), kMaxDepth);

        auto too_deep = parse(make(kMaxDepth + 1));
        ASSERT_FALSE(too_deep.ok());
        // The message fixes the limit named to callers at 127 levels.
        EXPECT_EQ(too_deep.error(), "nesting deeper than 127 levels");
    }
}

TEST(JsonDepth, ScalarsAreZeroAndContainersCountThemselves) {
    EXPECT_EQ(depth(Json(5)), 0);
    EXPECT_EQ(depth(Json::array()), 1);
    EXPECT_EQ(depth(Json::object()), 1);
    // Object 1, array 2, inner object 3, inner array 4; the scalars add nothing.
    EXPECT_EQ(depth(*parse(R"({"a":[1,{"b":[]}],"c":2})")), 4);
}

TEST(JsonDepth, MixedNestingCountsEveryLevel) {
    std::string text;
    // Even steps open an array, odd steps an object, and the closing loop runs backwards so each
    // closer matches its opener; one more array around the text goes past the limit.
    for (int i = 0; i < kMaxDepth; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += "0";
    for (int i = kMaxDepth - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
    EXPECT_TRUE(parse(text).ok());
    EXPECT_FALSE(parse("[" + text + "]").ok());
}

// Field positions follow this order, both for object keys and for array elements.
constexpr std::array<std::string_view, 3> kNames{"uid", "state", "created_at"};

struct RecordCase {
    const char* label;
    std::string text;
    // Dumped fields, "-" where the record leaves a field out.
    std::array<const char*, 3> fields;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.label; }

class RecordReads : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordReads, Fields) {
    auto fields = read_record(GetParam().text, kNames);
    ASSERT_TRUE(fields.ok()) << fields.error();
    ASSERT_EQ(fields->size(), kNames.size());
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const auto& field = (*fields)[i];
        // read_record returns one optional per name, in kNames order; an absent one is compared as
        // "-".
        EXPECT_EQ(field ? dump(*field) : "-", GetParam().fields[i]) << kNames[i];
    }
}

// A key present with null differs from one left out; a short array leaves the later fields absent;
// unknown keys, even repeated or nested, are skipped; element values are dumped with sorted keys.
INSTANTIATE_TEST_SUITE_P(
    Json, RecordReads,
    ::testing::Values(
        RecordCase{"object_full", R"({"uid":"u","state":"s","created_at":7})", {"\"u\"", "\"s\"", "7"}},
        RecordCase{"object_any_order", R"({"created_at":7,"uid":"u"})", {"\"u\"", "-", "7"}},
        RecordCase{"object_empty", "{}", {"-", "-", "-"}},
        RecordCase{"object_null_is_present", R"({"state":null})", {"-", "null", "-"}},
        RecordCase{"object_keys_case_sensitive", R"({"UID":"u","uid ":"v"})", {"-", "-", "-"}},
        RecordCase{"object_escaped_key", R"({"\u0075id":"u"})", {"\"u\"", "-", "-"}},
        RecordCase{"object_unknown_nested_skipped",
                   R"({"x":{"y":[1,{"z":null}]},"uid":"u"})", {"\"u\"", "-", "-"}},
        RecordCase{"object_unknown_twice", R"({"x":1,"x":[2],"uid":"u"})", {"\"u\"", "-", "-"}},
        RecordCase{"object_nested_defined_key_twice",
                   R"({"x":{"uid":1,"uid":2},"uid":"u"})", {"\"u\"", "-", "-"}},
        RecordCase{"array_full", R"(["u","s",7])", {"\"u\"", "\"s\"", "7"}},
        RecordCase{"array_short", R"(["u"])", {"\"u\"", "-", "-"}},
        RecordCase{"array_empty", "[]", {"-", "-", "-"}},
        RecordCase{"array_null_element", "[null,{\"b\":1,\"a\":2}]", {"null", "{\"a\":2,\"b\":1}", "-"}}),
    [](const auto& info) { return std::string(info.param.label); });

struct RefusedRecordCase {
    const char* label;
    std::string text;
    std::string error;  // empty: any text
};

void PrintTo(const RefusedRecordCase& c, std::ostream* out) { *out << c.label; }

class RecordRefuses : public ::testing::TestWithParam<RefusedRecordCase> {};

TEST_P(RecordRefuses, Text) {
    auto fields = read_record(GetParam().text, kNames, "struct LocalOrder");
    ASSERT_FALSE(fields.ok());
    // An empty expected text only requires the refusal.
    if (!GetParam().error.empty()) {
        EXPECT_EQ(fields.error(), GetParam().error);
    }
}

// A named key repeated is refused even with the same value; the third argument is the type name
// that type errors end with.
INSTANTIATE_TEST_SUITE_P(
    Json, RecordRefuses,
    ::testing::Values(
        RefusedRecordCase{"defined_key_twice", R"({"uid":"a","x":1,"uid":"b"})",
                          "duplicate field `uid`"},
        RefusedRecordCase{"defined_key_twice_same_value", R"({"state":null,"state":null})",
                          "duplicate field `state`"},
        RefusedRecordCase{"too_many_elements", R"(["u","s",7,null])",
                          "invalid length 4, expected fewer elements in array"},
        RefusedRecordCase{"text", R"("u")", "invalid type: string \"u\", expected struct LocalOrder"},
        RefusedRecordCase{"number", "5", "invalid type: integer `5`, expected struct LocalOrder"},
        RefusedRecordCase{"null", "null", "invalid type: null, expected struct LocalOrder"},
        RefusedRecordCase{"boolean", "true", "invalid type: boolean `true`, expected struct LocalOrder"},
        RefusedRecordCase{"trailing_text", R"({"uid":"u"} })", ""},
        RefusedRecordCase{"byte_order_mark", "\xEF\xBB\xBF{}", ""},
        RefusedRecordCase{"too_deep", "{\"x\":" + nested_arrays(kMaxDepth) + "}",
                          "nesting deeper than 127 levels"}),
    [](const auto& info) { return std::string(info.param.label); });

// On an already parsed value the same rules hold, with "a record" as the type name when none is
// given.
TEST(JsonRecord, ParsedValueFollowsTheSameRules) {
    auto fields = read_record(*parse(R"({"state":"s","other":[1]})"), kNames);
    ASSERT_TRUE(fields.ok()) << fields.error();
    EXPECT_FALSE((*fields)[0].has_value());
    EXPECT_EQ(*(*fields)[1], "s");

    EXPECT_EQ(read_record(Json::array({1, 2, 3, 4}), kNames).error(),
              "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(read_record(Json("x"), kNames).error(),
              "invalid type: string \"x\", expected a record");

    Json deep = Json::array();
    // Built in memory, not parsed: kMaxDepth wraps around an empty array give depth kMaxDepth + 1,
    // which read_record still refuses.
    for (int i = 0; i < kMaxDepth; ++i) deep = Json::array({deep});
    EXPECT_EQ(depth(deep), kMaxDepth + 1);
    EXPECT_FALSE(read_record(deep, kNames).ok());
}

TEST(JsonFields, TextAndBooleanMismatches) {
    struct Case {
        const char* text;
        const char* as_text_error;
        const char* as_bool_error;
    };
    // A null column means that reader is not tried on the text; scalars are quoted in backticks,
    // strings in double quotes with their escapes kept.
    const Case cases[] = {
        {"5", "invalid type: integer `5`, expected a string",
         "invalid type: integer `5`, expected a boolean"},
        {"-5", "invalid type: integer `-5`, expected a string", nullptr},
        {"1.5", "invalid type: floating point `1.5`, expected a string", nullptr},
        {"1.0", "invalid type: floating point `1.0`, expected a string", nullptr},
        {"null", "invalid type: null, expected a string", "invalid type: null, expected a boolean"},
        {"true", "invalid type: boolean `true`, expected a string", nullptr},
        {"[]", "invalid type: array, expected a string", "invalid type: array, expected a boolean"},
        {"{}", "invalid type: object, expected a string", nullptr},
        {"\"a\\\"b\"", nullptr, "invalid type: string \"a\\\"b\", expected a boolean"},
    };
    for (const auto& c : cases) {
        auto value = parse(c.text);
        ASSERT_TRUE(value.ok()) << c.text;
        if (c.as_text_error) {
            auto text = as_text(*value);
            ASSERT_FALSE(text.ok()) << c.text;
            EXPECT_EQ(text.error(), c.as_text_error);
        }
        if (c.as_bool_error) {
            auto flag = as_bool(*value);
            ASSERT_FALSE(flag.ok()) << c.text;
            EXPECT_EQ(flag.error(), c.as_bool_error);
        }
    }
    EXPECT_EQ(*as_text(Json("Máy in")), "Máy in");
    EXPECT_EQ(*as_bool(Json(false)), false);
    EXPECT_EQ(as_text_or_null(Json(nullptr)).value(), std::nullopt);
    EXPECT_EQ(as_text_or_null(Json("x")).value(), "x");
    EXPECT_EQ(as_text_or_null(Json(1)).error(), "invalid type: integer `1`, expected a string");
}

TEST(JsonFields, Unsigned) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
        const char* error;
    };
    // A null error means the refusal's text is not fixed; 18446744073709551616 parses but is one
    // past the largest value, and -1 is an invalid value rather than an invalid type.
    const Case cases[] = {
        {"0", 0, nullptr},
        {"1700000000", 1700000000, nullptr},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), nullptr},
        {"18446744073709551616", std::nullopt, nullptr},
        {"-1", std::nullopt, "invalid value: integer `-1`, expected an unsigned 64-bit integer"},
        {"-0", std::nullopt, nullptr},
        {"1.0", std::nullopt, "invalid type: floating point `1.0`, expected an unsigned 64-bit integer"},
        {"1e2", std::nullopt, nullptr},
        {"10.5", std::nullopt, nullptr},
        {"\"5\"", std::nullopt, "invalid type: string \"5\", expected an unsigned 64-bit integer"},
        {"null", std::nullopt, "invalid type: null, expected an unsigned 64-bit integer"},
        {"true", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        auto value = parse(c.text);
        ASSERT_TRUE(value.ok()) << c.text;
        auto number = as_unsigned(*value);
        if (c.value) {
            ASSERT_TRUE(number.ok()) << c.text << ": " << number.error();
            EXPECT_EQ(*number, *c.value) << c.text;
        } else {
            ASSERT_FALSE(number.ok()) << c.text;
            if (c.error) {
                EXPECT_EQ(number.error(), c.error);
            }
        }
    }
    // The _or_null form turns null into an empty optional but still refuses a negative number.
    EXPECT_EQ(as_unsigned_or_null(Json(nullptr)).value(), std::nullopt);
    EXPECT_EQ(as_unsigned_or_null(*parse("18446744073709551615")).value(),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(as_unsigned_or_null(Json(-3)).ok());
}

TEST(JsonDump, ObjectKeysInByteOrder) {
    auto value = parse(R"({"b":1,"a":{"z":1,"y":2},"B":3,"é":4,"aa":5,"":6,"~":7})");
    ASSERT_TRUE(value.ok()) << value.error();
    // Byte order: "" before "B" (0x42), then "a", "aa", "b", "~" (0x7E), and "é", whose first byte
    // is above 0x7F.
    EXPECT_EQ(dump(*value), R"({"":6,"B":3,"a":{"y":2,"z":1},"aa":5,"b":1,"~":7,"é":4})");
}

TEST(JsonDump, TextsAndNumbers) {
    struct Case {
        Json value;
        std::string text;
    };
    const Case cases[] = {
        {Json("Máy in quầy ₫"), "\"Máy in quầy ₫\""},
        {Json("a\"b\\c\n\x01/"), "\"a\\\"b\\\\c\\n\\u0001/\""},
        {Json("a\xFF" "b"), "\"a\xEF\xBF\xBD" "b\""},
        {Json("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json(2.5), "2.5"},
        {Json(10.0), "10.0"},
        {Json(1e21), "1e21"},
        {Json(1e-7), "1e-7"},
        {Json(-1.5e-300), "-1.5e-300"},
        {Json(0.1), "0.1"},
        {Json(nullptr), "null"},
        {Json::array({true, false, nullptr}), "[true,false,null]"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump(c.value), c.text);
}

TEST(JsonDump, ReadsBackToTheSameValue) {
    const char* text = R"({"a":[1,-2,2.5,1e21,"x",null,true,{}],"b":18446744073709551615})";
    auto value = parse(text);
    ASSERT_TRUE(value.ok());
    auto again = parse(dump(*value));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, *value);
    // The text is already in canonical form, so parsing then dumping reproduces it byte for byte.
    EXPECT_EQ(dump(*again), text);
}

TEST(JsonWriteRecord, DeclarationOrderWithSortedValues) {
    // Top-level fields stay in the order given, while keys inside each value are sorted as dump
    // sorts them.
    EXPECT_EQ(write_record({{"uid", Json("u")},
                            {"state", Json("cho-gui")},
                            {"payload", *parse(R"({"z":1,"a":[{"d":1,"c":2}]})")},
                            {"created_at", Json(std::uint64_t{1700000000})},
                            {"sent_at", Json(nullptr)}}),
              R"({"uid":"u","state":"cho-gui","payload":{"a":[{"c":2,"d":1}],"z":1},)"
              R"("created_at":1700000000,"sent_at":null})");
    std::vector<Field> fields{{"b", Json(1)}, {"a", Json("\xFF")}};
    // Invalid bytes are replaced here as in dump, and an empty field list writes {}.
    EXPECT_EQ(write_record(fields), "{\"b\":1,\"a\":\"\xEF\xBF\xBD\"}");
    EXPECT_EQ(write_record({}), "{}");
}

}  // namespace
}  // namespace orvane::json
