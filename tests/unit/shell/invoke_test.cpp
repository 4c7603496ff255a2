#include "shell/invoke.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "shell/permissions.h"

namespace orvane::shell {
namespace {

constexpr std::string_view kKey = "0123456789abcdefghij";

// A message as the page's script writes it: the key first.
std::string message(std::string_view key, std::string_view command, std::string_view arguments) {
    std::string text = R"({"k":")";
    text += key;
    text += R"(","c":")";
    text += command;
    text += R"(","a":)";
    text += arguments;
    text += '}';
    return text;
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A string argument that makes the whole message exactly `size` bytes.
std::string message_of_size(std::size_t size) {
    const std::size_t frame = message(kKey, "x", "\"\"").size();
    std::string text(size - frame + 2, 'a');
    text.front() = '"';
    text.back() = '"';
    return message(kKey, "x", text);
}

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

// Size and key are checked before the text is parsed, and nesting is capped: any frame of a page
// can post a message, and a deep one once overflowed the stack of the UI thread.
TEST(InvokeMessage, LimitsComeBeforeAndDuringReading) {
    const std::string too_deep = "Lời gọi lồng nhau quá 127 tầng.";
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::string> refusal;  // none: read
    };
    const Case cases[] = {
        {"a data package at the size limit", message_of_size(kMaxInvokeMessageBytes), std::nullopt},
        {"one byte over the size limit", message_of_size(kMaxInvokeMessageBytes + 1),
         "Lời gọi quá lớn."},
        {"80,000 deep without the key", R"({"c":"x","a":)" + nested_arrays(80'000) + "}",
         "Lời gọi không mang khóa."},
        {"80,000 deep with a wrong key", message("0123456789abcdefghiJ", "x", nested_arrays(80'000)),
         "Lời gọi mang khóa sai."},
        {"a wrong key before text that is not JSON", message("0123456789abcdefghiJ", "x", "[[[") + "{",
         "Lời gọi mang khóa sai."},
        {"80,000 deep with the key (160 KB)", message(kKey, "x", nested_arrays(80'000)), too_deep},
        {"arguments 127 deep: 128 levels in all", message(kKey, "x", nested_arrays(127)), too_deep},
        {"arguments 126 deep: 127 levels in all", message(kKey, "x", nested_arrays(126)), std::nullopt},
        {"4 million deep with the key", message(kKey, "x", nested_arrays(4'000'000)), too_deep},
    };
    for (const Case& c : cases) {
        const auto read = read_invoke_message(c.text, kKey);
        if (c.refusal) {
            ASSERT_FALSE(read) << c.what;
            EXPECT_EQ(read.error(), *c.refusal) << c.what;
        } else {
            ASSERT_TRUE(read) << c.what << ": " << read.error();
            EXPECT_EQ(read->command, "x") << c.what;
        }
    }
}

// The transport's end of a call, recording what the page would receive.
class RecordingChannel final : public ReplyChannel {
public:
    void send(std::string envelope) override { sent.push_back(std::move(envelope)); }
    std::vector<std::string> sent;
};

class DeliverInvokeTest : public ::testing::Test {
protected:
    DeliverInvokeTest() : authority_(print_page_only()) {
        WindowOptions options;
        options.label = "chinh";
        caller_ = *app_.build_window(std::move(options));
    }

    static PermissionData print_page_only() {
        PermissionData data;
        data.commands = {"print_page"};
        PermissionEntry entry;
        entry.command = "print_page";
        entry.windows = {"*"};
        data.static_allowed.push_back(entry);
        return data;
    }

    // Delivers `text` from a page at `address`; answers what the page received, after the
    // work the shell posted for later has run.
    std::vector<std::string> deliver(const std::string& text, const std::string& address) {
        auto channel = std::make_shared<RecordingChannel>();
        const InvokeRoute route{kKey, authority_, [this](Call call) { return handle(std::move(call)); },
                                app_};
        deliver_invoke(route, text, caller_, address, channel);
        app_.run_posted();
        return channel->sent;
    }

    // print_page resolves, "keep" is held without an answer, "drop" drops its responder;
    // nothing else is a command.
    bool handle(Call call) {
        handled.push_back(call.command);
        if (call.command == "print_page") {
            call.responder->resolve(R"({"in":true})");
        } else if (call.command == "keep") {
            kept.push_back(std::move(call.responder));
        } else if (call.command != "drop") {
            return false;
        }
        return true;
    }

    testing::FakeApp app_;
    PermissionAuthority authority_;
    WindowHandle caller_;
    std::vector<std::string> handled;
    std::vector<std::unique_ptr<Responder>> kept;
};

TEST_F(DeliverInvokeTest, EveryMessageGetsExactlyOneAnswer) {
    const std::string local = "orvane://localhost/index.html";
    const std::string server = "https://spa.example/backoffice";
    struct Case {
        const char* what;
        std::string text;
        std::string address;
        std::string envelope;
        bool reaches_handler;
    };
    const Case cases[] = {
        {"a local page's call", message(kKey, "print_page", "{}"), local,
         reply_resolved(R"({"in":true})"), true},
        {"a server page without a grant", message(kKey, "print_page", "{}"), server,
         reply_rejected(Json(not_allowed_text("print_page"))), false},
        {"a wrong key", message("0123456789abcdefghiJ", "print_page", "{}"), local,
         reply_rejected(Json("Lời gọi mang khóa sai.")), false},
        {"a message too deep", message(kKey, "print_page", nested_arrays(80'000)), local,
         reply_rejected(Json("Lời gọi lồng nhau quá 127 tầng.")), false},
        {"a command nobody handles", message(kKey, "khong-co", "{}"), local,
         reply_rejected(Json(not_found_text("khong-co"))), true},
        {"a handler that drops its responder", message(kKey, "drop", "{}"), local,
         reply_rejected(Json("Lệnh đã kết thúc mà không trả lời.")), true},
    };
    for (const Case& c : cases) {
        handled.clear();
        const auto sent = deliver(c.text, c.address);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent.front(), c.envelope) << c.what;
        EXPECT_EQ(handled.size(), c.reaches_handler ? 1u : 0u) << c.what;
    }
}

TEST_F(DeliverInvokeTest, ALargeMessageIsReadOnAWorkerAfterItsKeyIsChecked) {
    const std::string local = "orvane://localhost/index.html";
    // A string argument just past the limit, as a data package is.
    const std::string package = "\"" + std::string(kLargeInvokeMessageBytes, 'x') + "\"";
    struct Case {
        const char* what;
        std::string text;
        std::string address;
        bool read_on_worker;
        std::string envelope;
    };
    const Case cases[] = {
        {"a local page's large call", message(kKey, "print_page", package), local, true,
         reply_resolved(R"({"in":true})")},
        {"a large call without a grant", message(kKey, "print_page", package),
         "https://spa.example/backoffice", true,
         reply_rejected(Json(not_allowed_text("print_page")))},
        {"a large call with a wrong key", message("0123456789abcdefghiJ", "print_page", package),
         local, false, reply_rejected(Json("Lời gọi mang khóa sai."))},
        {"a large message that is not JSON", message(kKey, "print_page", package + "]"), local,
         true, reply_rejected(Json("Lời gọi không đúng dạng."))},
    };
    app_.hold_blocking = true;
    for (const Case& c : cases) {
        handled.clear();
        auto channel = std::make_shared<RecordingChannel>();
        const InvokeRoute route{kKey, authority_, [this](Call call) { return handle(std::move(call)); },
                                app_};
        deliver_invoke(route, c.text, caller_, c.address, channel);
        app_.run_posted();
        // A refused key is answered at once; nothing else happens before the worker has read it.
        EXPECT_EQ(channel->sent.empty(), c.read_on_worker) << c.what;
        EXPECT_TRUE(handled.empty()) << c.what;
        app_.run_blocking();
        EXPECT_TRUE(handled.empty()) << c.what << ": handed over on the worker";
        app_.run_posted();
        ASSERT_EQ(channel->sent.size(), 1u) << c.what;
        EXPECT_EQ(channel->sent.front(), c.envelope) << c.what;
    }
    EXPECT_TRUE(app_.blocking.empty());
}

TEST_F(DeliverInvokeTest, AHeldCallIsAnsweredOnceWhenItsHandlerAnswers) {
    auto channel = std::make_shared<RecordingChannel>();
    const InvokeRoute route{kKey, authority_, [this](Call call) { return handle(std::move(call)); },
                            app_};
    deliver_invoke(route, message(kKey, "keep", "[1]"), caller_, "orvane://localhost/index.html",
                   channel);
    app_.run_posted();
    EXPECT_TRUE(channel->sent.empty());
    ASSERT_EQ(kept.size(), 1u);
    kept.front()->reject(Json("lỗi"));
    kept.front()->resolve("1");
    kept.clear();
    app_.run_posted();
    EXPECT_EQ(channel->sent, std::vector<std::string>{reply_rejected(Json("lỗi"))});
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
