#include "shell/invoke.h"

#include <gtest/gtest.h>

#include <set>

namespace orvane::shell {
namespace {

constexpr std::string_view kKey = "0123456789abcdefghij";

TEST(InvokeKey, Z85MatchesTheReferenceVector) {
    const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(hello), "HelloWorld");
    const std::uint8_t zeros[4] = {};
    EXPECT_EQ(z85_encode(zeros), "00000");
    const std::uint8_t ones[4] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(z85_encode(ones), "%nSc0");
}

TEST(InvokeKey, TwentyZ85CharactersAndFreshEachTime) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto key = make_invoke_key();
        ASSERT_EQ(key.size(), 20u);
        EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(InvokeMessage, ReadsCommandAndArguments) {
    const auto message = read_invoke_message(
        R"({"k":"0123456789abcdefghij","c":"save_settings","a":{"settings":{"print_directly":true}}})",
        kKey);
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->command, "save_settings");
    ASSERT_TRUE(message->arguments);
    EXPECT_EQ((*message->arguments)["settings"]["print_directly"], true);

    const auto null_args = read_invoke_message(R"({"k":"0123456789abcdefghij","c":"x","a":null})", kKey);
    ASSERT_TRUE(null_args);
    ASSERT_TRUE(null_args->arguments);
    EXPECT_TRUE(null_args->arguments->is_null());
}

TEST(InvokeMessage, RefusesMalformedAndWrongKeys) {
    const std::string_view refused[] = {
        "",
        "not json",
        "[]",
        R"("text")",
        R"({"k":"0123456789abcdefghij","c":"x","a":{}} trailing)",
        R"({"c":"x","a":{}})",
        R"({"k":"0123456789abcdefghiJ","c":"x","a":{}})",
        R"({"k":"0123456789abcdefghi","c":"x","a":{}})",
        R"({"k":"0123456789abcdefghijk","c":"x","a":{}})",
        R"({"k":"","c":"x","a":{}})",
        R"({"k":12,"c":"x","a":{}})",
        R"({"k":"0123456789abcdefghij","a":{}})",
        R"({"k":"0123456789abcdefghij","c":5,"a":{}})",
        R"({"k":"0123456789abcdefghij","c":"x"})",
        "{\"k\":\"0123456789abcdefghij\",\"c\":\"\xff\",\"a\":{}}",
    };
    for (auto text : refused) {
        const auto message = read_invoke_message(text, kKey);
        EXPECT_FALSE(message) << text;
        if (!message) {
            EXPECT_FALSE(message.error().empty());
        }
    }
}

TEST(InvokeReply, Envelopes) {
    EXPECT_EQ(reply_resolved("null"), R"({"ok":true,"value":"null"})");
    EXPECT_EQ(reply_resolved(R"({"a":"ư"})"), R"({"ok":true,"value":"{\"a\":\"ư\"}"})");
    EXPECT_EQ(reply_rejected(Json("Chưa có địa chỉ phần mềm.")),
              R"({"ok":false,"error":"Chưa có địa chỉ phần mềm."})");
    EXPECT_EQ(reply_rejected(Json::object({{"m", 1}})), R"({"ok":false,"error":{"m":1}})");

    // Round trip: what the page's script would unwrap.
    const auto resolved = Json::parse(reply_resolved(R"([1,"hai",{"ba":null}])"));
    EXPECT_EQ(Json::parse(resolved["value"].get<std::string>()), Json::parse(R"([1,"hai",{"ba":null}])"));

    // Never throws on bytes that are not UTF-8.
    EXPECT_NO_THROW((void)reply_resolved("\"\xff\""));
    EXPECT_NO_THROW((void)reply_rejected(Json(std::string("\xc3"))));
}

}  // namespace
}  // namespace orvane::shell
