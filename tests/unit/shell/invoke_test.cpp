#include "shell/invoke.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "shell/permissions.h"

namespace orvane::shell {
namespace {

// A message as the page's script writes it.
std::string message(std::string_view command, std::string_view arguments) {
    std::string text = R"({"c":")";
    text += command;
    text += R"(","a":)";
    text += arguments;
    text += '}';
    return text;
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A string argument that makes the whole message exactly `size` bytes.
std::string message_of_size(std::size_t size) {
    const std::size_t frame = message("print_page", "\"\"").size();
    std::string text(size - frame + 2, 'a');
    text.front() = '"';
    text.back() = '"';
    return message("print_page", text);
}

constexpr std::string_view kLocal = "orvane://localhost/index.html";
constexpr std::string_view kServer = "https://spa.example/backoffice";

// The transport's end of a call, recording what the page would receive.
class RecordingChannel final : public ReplyChannel {
public:
    void send(std::string envelope) override { sent.push_back(std::move(envelope)); }
    std::vector<std::string> sent;
};

class DeliverInvokeTest : public ::testing::Test {
protected:
    DeliverInvokeTest()
        : authority_(commands()),
          delivery_(authority_, [this](Call call) { return handle(std::move(call)); }, app_) {
        WindowOptions options;
        options.label = "chinh";
        caller_ = *app_.build_window(std::move(options));
    }

    // The local pages may call print_page, keep and drop; "khong-co" is no command.
    static PermissionData commands() {
        PermissionData data;
        data.commands = {"print_page", "keep", "drop"};
        for (const auto& command : data.commands) {
            PermissionEntry entry;
            entry.command = command;
            entry.windows = {"*"};
            data.static_allowed.push_back(entry);
        }
        return data;
    }

    // Delivers `text` from a page at `address`; answers what the page received, after the
    // work the shell posted for later has run.
    std::vector<std::string> deliver(const std::string& text, std::string_view address) {
        auto channel = std::make_shared<RecordingChannel>();
        delivery_.deliver(text, caller_, std::string(address), channel);
        app_.run_posted();
        return channel->sent;
    }

    // print_page resolves, "keep" is held without an answer, "drop" drops its responder;
    // nothing else is a command.
    bool handle(Call call) {
        handled.push_back(call.command);
        documents.push_back(call.document_url);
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
    InvokeDelivery delivery_;
    WindowHandle caller_;
    std::vector<std::string> handled;
    std::vector<std::string> documents;
    std::vector<std::unique_ptr<Responder>> kept;
};

TEST_F(DeliverInvokeTest, EveryMessageGetsExactlyOneAnswer) {
    const std::string too_deep = "Lời gọi lồng nhau quá 127 tầng.";
    const std::string malformed = "Lời gọi không đúng dạng.";
    struct Case {
        const char* what;
        std::string text;
        std::string_view address;
        std::string envelope;
        bool reaches_handler;
    };
    const Case cases[] = {
        {"a local page's call", message("print_page", "{}"), kLocal,
         reply_resolved(R"({"in":true})"), true},
        {"a server page without a grant", message("print_page", "{}"), kServer,
         reply_rejected(Json(not_allowed_text("print_page"))), false},
        // No name outside the program's commands reaches the handler, whoever asks.
        {"a local page's call of no command", message("khong-co", "{}"), kLocal,
         reply_rejected(Json(not_found_text("khong-co"))), false},
        {"a server page's call of no command", message("khong-co", "{}"), kServer,
         reply_rejected(Json(not_allowed_text("khong-co"))), false},
        {"a name one letter off", message("Print_page", "{}"), kLocal,
         reply_rejected(Json(not_found_text("Print_page"))), false},
        {"a handler that drops its responder", message("drop", "{}"), kLocal,
         reply_unanswered(), true},
        {"a data package at the size limit", message_of_size(kMaxInvokeMessageBytes), kLocal,
         reply_resolved(R"({"in":true})"), true},
        {"one byte over the size limit", message_of_size(kMaxInvokeMessageBytes + 1), kLocal,
         reply_rejected(Json("Lời gọi quá lớn.")), false},
        {"arguments 126 deep: 127 levels in all", message("print_page", nested_arrays(126)), kLocal,
         reply_resolved(R"({"in":true})"), true},
        {"arguments 127 deep: 128 levels in all", message("print_page", nested_arrays(127)), kLocal,
         reply_rejected(Json(too_deep)), false},
        // A deep message once overflowed the stack of the UI thread.
        {"4 million deep", message("print_page", nested_arrays(4'000'000)), kLocal,
         reply_rejected(Json(too_deep)), false},
        {"not JSON", "not json", kLocal, reply_rejected(Json(malformed)), false},
        {"text after the message", message("print_page", "{}") + " x", kLocal,
         reply_rejected(Json(malformed)), false},
        {"no arguments", R"({"c":"print_page"})", kLocal, reply_rejected(Json(malformed)), false},
        {"a name that is not text", R"({"c":5,"a":{}})", kLocal, reply_rejected(Json(malformed)), false},
        {"a name that is not UTF-8", "{\"c\":\"\xff\",\"a\":{}}", kLocal,
         reply_rejected(Json(malformed)), false},
        {"an array", "[]", kLocal, reply_rejected(Json(malformed)), false},
    };
    for (const Case& c : cases) {
        handled.clear();
        documents.clear();
        const auto sent = deliver(c.text, c.address);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent.front(), c.envelope) << c.what;
        EXPECT_EQ(handled.size(), c.reaches_handler ? 1u : 0u) << c.what;
        if (c.reaches_handler) {
            EXPECT_EQ(documents, std::vector<std::string>{std::string(c.address)}) << c.what;
        }
    }
}

// The permission follows the document that sent the call, not what the window shows by then.
TEST_F(DeliverInvokeTest, TheCallingDocumentDecidesNotTheWindow) {
    ASSERT_TRUE(caller_->navigate(std::string(kLocal)));
    EXPECT_EQ(deliver(message("print_page", "{}"), kServer),
              std::vector<std::string>{reply_rejected(Json(not_allowed_text("print_page")))});
    EXPECT_TRUE(handled.empty());
}

// The calling document's address comes from the engine's process with the call; the window's
// own record of what it committed decides whose call it can be.
TEST_F(DeliverInvokeTest, AnAddressOfAnotherOriginThanTheWindowCommittedIsRefused) {
    CapabilitySet server;
    server.identifier = "may-chu";
    server.remote_urls = {"https://spa.example/*"};
    server.windows = {"*"};
    server.permissions = {"allow-print-page"};
    ASSERT_TRUE(authority_.add(server));
    struct Case {
        const char* committed;
        const char* claimed;
        bool handled;
    };
    const Case cases[] = {
        {"orvane://localhost/index.html#thiet-lap", "orvane://localhost/index.html#cai-dat", true},
        {"orvane://localhost/index.html", "orvane://localhost/mat-mang.html?in=don&ma=1", true},
        {"https://spa.example/backoffice", "https://spa.example/khach?id=1#x", true},
        {"https://spa.example/backoffice", "https://SPA.example:443/in", true},
        // A web process that calls its server page one of ours, or the other way round.
        {"https://spa.example/backoffice", "orvane://localhost/index.html#cai-dat", false},
        {"orvane://localhost/mat-mang.html", "https://spa.example/backoffice", false},
        {"orvane://localhost/index.html", "orvane://localhost:8080/index.html", false},
        {"https://quang-cao.example/", "https://spa.example/backoffice", false},
        {"https://spa.example/backoffice", "http://spa.example/backoffice", false},
        {"https://spa.example/backoffice", "https://spa.example:8443/backoffice", false},
        // Opaque origins are nobody's, not even each other's.
        {"data:text/html,x", "data:text/html,x", false},
        {"about:blank", "about:blank", false},
        {"https://spa.example/backoffice", "not an address", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(caller_->navigate(c.committed)) << c.committed;
        handled.clear();
        const auto sent = deliver(message("print_page", "{}"), c.claimed);
        EXPECT_EQ(sent, std::vector<std::string>{c.handled ? reply_resolved(R"({"in":true})")
                                                           : reply_rejected(Json(not_allowed_text("print_page")))})
            << c.committed << " / " << c.claimed;
        EXPECT_EQ(handled.size(), c.handled ? 1u : 0u) << c.committed << " / " << c.claimed;
    }
    // A window that has closed committed nothing any more.
    ASSERT_TRUE(caller_->close());
    EXPECT_EQ(deliver(message("print_page", "{}"), kLocal),
              std::vector<std::string>{reply_rejected(Json(not_allowed_text("print_page")))});
    EXPECT_TRUE(handled.empty());
}

TEST_F(DeliverInvokeTest, ALargeMessageIsReadOnAWorker) {
    // A string argument just past the limit, as a data package is.
    const std::string package = "\"" + std::string(kLargeInvokeMessageBytes, 'x') + "\"";
    struct Case {
        const char* what;
        std::string text;
        std::string_view address;
        std::string envelope;
    };
    const Case cases[] = {
        {"a local page's large call", message("print_page", package), kLocal,
         reply_resolved(R"({"in":true})")},
        {"a large call without a grant", message("print_page", package), kServer,
         reply_rejected(Json(not_allowed_text("print_page")))},
        {"a large message that is not JSON", message("print_page", package + "]"), kLocal,
         reply_rejected(Json("Lời gọi không đúng dạng."))},
    };
    app_.hold_blocking = true;
    for (const Case& c : cases) {
        handled.clear();
        auto channel = std::make_shared<RecordingChannel>();
        delivery_.deliver(c.text, caller_, std::string(c.address), channel);
        app_.run_posted();
        EXPECT_TRUE(channel->sent.empty()) << c.what;
        app_.run_blocking();
        EXPECT_TRUE(handled.empty()) << c.what << ": handed over on the worker";
        app_.run_posted();
        ASSERT_EQ(channel->sent.size(), 1u) << c.what;
        EXPECT_EQ(channel->sent.front(), c.envelope) << c.what;
    }
    EXPECT_TRUE(app_.blocking.empty());
}

// A page that saves its large package and clears its data right after must not have the
// clearing handled first, nor a refusal answered ahead of an earlier call.
TEST_F(DeliverInvokeTest, OneWindowsCallsReachTheHandlerInTheOrderSent) {
    const std::string large = message("keep", "\"" + std::string(kLargeInvokeMessageBytes, 'x') + "\"");
    struct Sent {
        std::string text;
        std::string_view address;
    };
    const Sent sent[] = {
        {large, kLocal},
        {message("print_page", "{}"), kLocal},
        {message("print_page", "{}"), kServer},  // refused
        {large, kLocal},
        {message("drop", "{}"), kLocal},
        {"not json", kLocal},  // refused
        {message("print_page", "{}"), kLocal},
    };
    // Refusals and answers are recorded where they are sent, in one list.
    std::vector<std::string> seen;
    struct Recorder final : ReplyChannel {
        Recorder(std::vector<std::string>& seen, std::size_t number) : seen(seen), number(number) {}
        void send(std::string) override { seen.push_back("answer " + std::to_string(number)); }
        std::vector<std::string>& seen;
        std::size_t number;
    };
    app_.hold_blocking = true;
    WindowOptions options;
    options.label = "in-1";
    const auto other = *app_.build_window(std::move(options));
    for (std::size_t i = 0; i < std::size(sent); ++i)
        delivery_.deliver(sent[i].text, caller_, std::string(sent[i].address),
                          std::make_shared<Recorder>(seen, i));
    // Another window's call does not wait for this one's package.
    delivery_.deliver(message("print_page", "{}"), other, std::string(kLocal),
                      std::make_shared<Recorder>(seen, 99));
    app_.run_posted();
    EXPECT_EQ(handled, std::vector<std::string>{"print_page"});
    EXPECT_EQ(seen, std::vector<std::string>{"answer 99"});

    handled.clear();
    app_.run_blocking();
    app_.run_posted();
    EXPECT_EQ(handled, (std::vector<std::string>{"keep", "print_page", "keep", "drop", "print_page"}));
    // The held calls (0 and 3) answer when their handler does; every other one in turn.
    EXPECT_EQ(seen, (std::vector<std::string>{"answer 99", "answer 1", "answer 2", "answer 5",
                                              "answer 6", "answer 4"}));
}

TEST_F(DeliverInvokeTest, AHeldCallIsAnsweredOnceWhenItsHandlerAnswers) {
    auto channel = std::make_shared<RecordingChannel>();
    delivery_.deliver(message("keep", "[1]"), caller_, std::string(kLocal), channel);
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
    EXPECT_EQ(reply_resolved("null"), R"({"ok":true,"value":null})");
    EXPECT_EQ(reply_resolved(R"({"a":"ư"})"), R"({"ok":true,"value":{"a":"ư"}})");
    EXPECT_EQ(reply_rejected(Json("Chưa có địa chỉ phần mềm.")),
              R"({"ok":false,"error":"Chưa có địa chỉ phần mềm."})");
    EXPECT_EQ(reply_rejected(Json::object({{"m", 1}})), R"({"ok":false,"error":{"m":1}})");
    EXPECT_EQ(reply_unanswered(), R"({"ok":false})");

    // Round trip: what the page's script reads, in one reading.
    const auto resolved = Json::parse(reply_resolved(R"([1,"hai",{"ba":null}])"));
    EXPECT_EQ(resolved["value"], Json::parse(R"([1,"hai",{"ba":null}])"));

    // Never throws on bytes that are not UTF-8.
    EXPECT_NO_THROW((void)reply_rejected(Json(std::string("\xc3"))));
}

}  // namespace
}  // namespace orvane::shell
