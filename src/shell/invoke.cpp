#include "shell/invoke.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/crypto.h"
#include "base/json.h"

namespace orvane::shell {

namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Captures everything it relies on before any page script runs, so a page that later replaces
// JSON, Promise.prototype.then or Function.prototype.bind cannot reach the key or the replies.
constexpr std::string_view kScriptHead = R"JS((function () {
  'use strict';
  var send = )JS";

constexpr std::string_view kScriptKey = R"JS(;
  if (typeof send !== 'function') return;
  var key = )JS";

constexpr std::string_view kScriptTail = R"JS(;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseType = Promise;
  var then = Promise.prototype.then;
  var apply = Reflect.apply;
  var create = Object.create;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var unreadable = 'Phản hồi của ứng dụng không đọc được.';

  function settle(text, resolve, reject) {
    var envelope;
    try {
      envelope = typeof text === 'string' ? parse(text) : text;
    } catch (e) {
      reject(unreadable);
      return;
    }
    if (envelope === null || typeof envelope !== 'object') {
      reject(unreadable);
    } else if (envelope.ok === true) {
      var value;
      try {
        value = parse(envelope.value);
      } catch (e) {
        reject(unreadable);
        return;
      }
      resolve(value);
    } else if (envelope.ok === false) {
      reject(envelope.error);
    } else {
      reject(unreadable);
    }
  }

  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      // No prototype: a page's Object.prototype.toJSON never sees the key.
      var message = create(null);
      message.k = key;
      message.c = command;
      message.a = args === undefined ? {} : args;
      var reply = send(stringify(message));
      apply(then, reply, [function (text) { settle(text, resolve, reject); }, reject]);
    });
  }

  defineProperty(window, '__orvaneShell', {
    value: freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
)JS";

constexpr std::string_view kUnansweredText = "Lệnh đã kết thúc mà không trả lời.";

// The page's promise, answered once: whoever answers first wins.
class PageReply {
public:
    explicit PageReply(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}

    bool answered() const { return answered_; }
    void answer(std::string envelope) {
        if (answered_.exchange(true)) return;
        channel_->send(std::move(envelope));
    }

private:
    std::atomic<bool> answered_{false};
    std::shared_ptr<ReplyChannel> channel_;
};

class PageResponder final : public Responder {
public:
    PageResponder(std::shared_ptr<PageReply> reply, App& app) : reply_(std::move(reply)), app_(app) {}

    ~PageResponder() override {
        if (reply_->answered()) return;
        // Later, not now: a handler that declines a call drops its responder before the shell
        // gives the call its not-found answer.
        app_.post([reply = reply_] { reply->answer(reply_rejected(Json(kUnansweredText))); });
    }

    void resolve(const std::string& json_text) override { reply_->answer(reply_resolved(json_text)); }
    void reject(const Json& value) override { reply_->answer(reply_rejected(value)); }

private:
    std::shared_ptr<PageReply> reply_;
    App& app_;
};

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) {
        std::fputs("Z85 needs a multiple of 4 bytes\n", stderr);
        std::abort();
    }
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        std::array<char, 5> digits{};
        for (std::size_t d = digits.size(); d-- > 0;) {
            digits[d] = kZ85Alphabet[value % 85];
            value /= 85;
        }
        out.append(digits.data(), digits.size());
    }
    return out;
}

std::string make_invoke_key() {
    crypto::start();
    std::array<std::uint8_t, 16> bytes{};
    crypto::random_bytes(bytes);
    std::string key = z85_encode(bytes);
    crypto::wipe(bytes);
    return key;
}

std::string invoke_script(std::string_view key, std::string_view transport) {
    std::string script(kScriptHead);
    script += transport;
    script += kScriptKey;
    script += Json(std::string(key)).dump(-1, ' ', true);
    script += kScriptTail;
    return script;
}

namespace {

Result<void> check_size_and_key(std::string_view text, std::string_view key) {
    if (text.size() > kMaxInvokeMessageBytes) return fail("Lời gọi quá lớn.");

    // The script writes the key first, so a message without it is refused unread.
    constexpr std::string_view kKeyStart = R"({"k":")";
    if (!text.starts_with(kKeyStart)) return fail("Lời gọi không mang khóa.");
    const std::string_view sent = text.substr(kKeyStart.size());
    if (sent.size() <= key.size() || sent[key.size()] != '"' ||
        !crypto::same_bytes(sent.substr(0, key.size()), key)) {
        return fail("Lời gọi mang khóa sai.");
    }
    return {};
}

Result<InvokeMessage> parse_checked(std::string_view text) {
    auto message = json::parse(text);
    if (!message) {
        if (message.error_kind() == ErrorKind::too_deep) {
            return fail("Lời gọi lồng nhau quá " + std::to_string(json::kMaxDepth) + " tầng.");
        }
        return fail("Lời gọi không đúng dạng.");
    }
    const auto c = message->find("c");
    const auto a = message->find("a");
    if (!message->is_object() || c == message->end() || !c->is_string() || a == message->end()) {
        return fail("Lời gọi không đúng dạng.");
    }
    return InvokeMessage{c->get<std::string>(), std::move(*a)};
}

// UI thread: the reading's refusal, or the permission check and the handler.
void hand_over(const InvokeRoute& route, Result<InvokeMessage> read, WindowHandle caller,
               const std::optional<std::string>& committed_url,
               const std::shared_ptr<PageReply>& reply) {
    if (!read) {
        reply->answer(reply_rejected(Json(read.error())));
        return;
    }
    InvokeMessage& call = *read;
    const std::string label = caller->label();
    const auto verdict =
        route.authority.check(call.command, label, label, committed_url.value_or(""));
    if (verdict == Verdict::refused) {
        reply->answer(reply_rejected(Json(not_allowed_text(call.command))));
        return;
    }

    const std::string command = call.command;
    Call delivered{command, std::move(call.arguments), std::move(caller),
                   std::make_unique<PageResponder>(reply, route.app)};
    if (!route.handle(std::move(delivered))) reply->answer(reply_rejected(Json(not_found_text(command))));
}

}  // namespace

Result<InvokeMessage> read_invoke_message(std::string_view text, std::string_view key) {
    if (auto checked = check_size_and_key(text, key); !checked) return checked.failure();
    return parse_checked(text);
}

std::string reply_resolved(std::string_view json_text) {
    return R"({"ok":true,"value":)" +
           Json(std::string(json_text)).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::string reply_rejected(const Json& value) {
    return R"({"ok":false,"error":)" + value.dump(-1, ' ', false, Json::error_handler_t::replace) +
           "}";
}

void deliver_invoke(const InvokeRoute& route, std::string text, WindowHandle caller,
                    const std::optional<std::string>& committed_url,
                    std::shared_ptr<ReplyChannel> channel) {
    auto reply = std::make_shared<PageReply>(std::move(channel));
    if (auto checked = check_size_and_key(text, route.key); !checked) {
        reply->answer(reply_rejected(Json(checked.error())));
        return;
    }
    if (text.size() <= kLargeInvokeMessageBytes) {
        hand_over(route, parse_checked(text), std::move(caller), committed_url, reply);
        return;
    }
    // A data package takes a good part of a second to read: a worker reads it, so that the
    // window keeps answering meanwhile.
    route.app.spawn_blocking([route, text = std::move(text), caller = std::move(caller),
                              committed_url, reply]() mutable {
        auto call = parse_checked(text);
        text = std::string();
        route.app.post([route, call = std::move(call), caller = std::move(caller), committed_url,
                        reply]() mutable {
            hand_over(route, std::move(call), std::move(caller), committed_url, reply);
        });
    });
}

}  // namespace orvane::shell
