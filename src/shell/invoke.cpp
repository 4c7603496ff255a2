#include "shell/invoke.h"

#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "base/url.h"
#include "shell/local_pages.h"

namespace orvane::shell {

namespace {

// Captures what it relies on before any page script runs, so that a page replacing JSON or
// Promise.prototype.then later cannot garble the replies of the program's own pages.
constexpr std::string_view kScriptHead = R"JS((function () {
  'use strict';
  var send = )JS";

constexpr std::string_view kScriptTail = R"JS(;
  if (typeof send !== 'function') return;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseType = Promise;
  var then = Promise.prototype.then;
  var apply = Reflect.apply;
  var create = Object.create;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var unreadable = 'Phản hồi của ứng dụng không đọc được.';
  var unanswered = 'Lệnh đã kết thúc mà không trả lời.';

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
      reject(envelope.error === undefined ? unanswered : envelope.error);
    } else {
      reject(unreadable);
    }
  }

  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      // No prototype: a page's Object.prototype.toJSON does not reshape the message.
      var message = create(null);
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

struct InvokeMessage {
    std::string command;
    std::optional<Json> arguments;
};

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
        app_.post([reply = reply_] { reply->answer(reply_unanswered()); });
    }

    void resolve(const std::string& json_text) override { reply_->answer(reply_resolved(json_text)); }
    void reject(const Json& value) override { reply_->answer(reply_rejected(value)); }

private:
    std::shared_ptr<PageReply> reply_;
    App& app_;
};

// `{"c": command, "a": arguments}`; nesting deeper than the JSON readers' limit is refused.
Result<InvokeMessage> read_message(std::string_view text) {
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

// Whether a document at `claimed` can be one the window shows, having committed `committed`:
// the same origin, our own pages counting as one, an opaque origin as none.
bool same_origin(std::string_view claimed, const std::optional<std::string>& committed) {
    const auto document = url::parse(claimed);
    const auto shown = committed ? url::parse(*committed) : std::nullopt;
    if (!document || !shown) return false;
    if (is_local_page(*document) || is_local_page(*shown))
        return is_local_page(*document) && is_local_page(*shown);
    return document->origin() != "null" && document->origin() == shown->origin();
}

// UI thread: the reading's refusal, or the permission check and the handler.
void hand_over(const InvokeRoute& route, Result<InvokeMessage> read, WindowHandle caller,
               const std::string& document_url, const std::shared_ptr<PageReply>& reply) {
    if (!read) {
        reply->answer(reply_rejected(Json(read.error())));
        return;
    }
    InvokeMessage& call = *read;
    // The address comes from the engine's process with the call; what the window committed,
    // the program saw for itself.
    if (!same_origin(document_url, caller->url())) {
        reply->answer(reply_rejected(Json(not_allowed_text(call.command))));
        return;
    }
    const std::string label = caller->label();
    switch (route.authority.check(call.command, label, label, document_url)) {
        case Verdict::allowed:
            break;
        case Verdict::refused:
            reply->answer(reply_rejected(Json(not_allowed_text(call.command))));
            return;
        case Verdict::not_a_program_command:
            reply->answer(reply_rejected(Json(not_found_text(call.command))));
            return;
    }

    const std::string command = call.command;
    Call delivered{command, std::move(call.arguments), std::move(caller), document_url,
                   std::make_unique<PageResponder>(reply, route.app)};
    if (!route.handle(std::move(delivered))) reply->answer(reply_rejected(Json(not_found_text(command))));
}

}  // namespace

std::string invoke_script(std::string_view transport) {
    std::string script(kScriptHead);
    script += transport;
    script += kScriptTail;
    return script;
}

std::string reply_resolved(std::string_view json_text) {
    return R"({"ok":true,"value":)" +
           Json(std::string(json_text)).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::string reply_rejected(const Json& value) {
    return R"({"ok":false,"error":)" + value.dump(-1, ' ', false, Json::error_handler_t::replace) +
           "}";
}

std::string reply_unanswered() { return R"({"ok":false})"; }

void CallOrder::ready(std::uint64_t turn, std::function<void()> hand_over) {
    waiting_.emplace(turn, std::move(hand_over));
    // A hand-over may deliver further calls of the same window; they only queue up here.
    for (auto next = waiting_.find(running_); next != waiting_.end();
         next = waiting_.find(running_)) {
        auto work = std::move(next->second);
        waiting_.erase(next);
        ++running_;
        work();
    }
}

void deliver_invoke(const InvokeRoute& route, std::string text, WindowHandle caller,
                    std::string document_url, const std::shared_ptr<CallOrder>& order,
                    std::shared_ptr<ReplyChannel> channel) {
    auto reply = std::make_shared<PageReply>(std::move(channel));
    const std::uint64_t turn = order->take_turn();
    if (text.size() > kMaxInvokeMessageBytes) {
        order->ready(turn, [reply] { reply->answer(reply_rejected(Json("Lời gọi quá lớn."))); });
        return;
    }
    if (text.size() <= kLargeInvokeMessageBytes) {
        order->ready(turn, [route, read = read_message(text), caller = std::move(caller),
                            document_url = std::move(document_url), reply]() mutable {
            hand_over(route, std::move(read), std::move(caller), document_url, reply);
        });
        return;
    }
    // A data package takes a good part of a second to read: a worker reads it, so that the
    // window keeps answering meanwhile.
    route.app.spawn_blocking([route, text = std::move(text), caller = std::move(caller),
                              document_url = std::move(document_url), order, turn,
                              reply]() mutable {
        auto read = read_message(text);
        text = std::string();
        route.app.post([route, read = std::move(read), caller = std::move(caller),
                        document_url = std::move(document_url), order, turn, reply]() mutable {
            order->ready(turn, [route, read = std::move(read), caller = std::move(caller),
                                document_url = std::move(document_url), reply]() mutable {
                hand_over(route, std::move(read), std::move(caller), document_url, reply);
            });
        });
    });
}

}  // namespace orvane::shell
