#include "shell/invoke.h"

#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "base/url.h"
#include "shell/invoke_script.h"
#include "shell/local_pages.h"
#include "shell/reply_envelope.h"

namespace orvane::shell {

namespace {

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

// Where a read message goes: the permission check, the handler, and the application.
struct InvokeRoute {
    PermissionAuthority& authority;
    const std::function<bool(Call)>& handle;
    App& app;
};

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

// One window's calls in flight, handed over in the order they arrived. UI thread only.
class InvokeDelivery::CallOrder {
public:
    std::uint64_t take_turn() { return next_turn_++; }
    // Runs `hand_over` once every earlier turn has run, and any later ones it was holding up.
    void ready(std::uint64_t turn, std::function<void()> hand_over) {
        waiting_.emplace(turn, std::move(hand_over));
        // A hand-over may deliver further calls of the same window: they run here in turn, inside it.
        for (auto next = waiting_.find(running_); next != waiting_.end();
             next = waiting_.find(running_)) {
            auto work = std::move(next->second);
            waiting_.erase(next);
            ++running_;
            work();
        }
    }
    // Every turn taken has run.
    bool idle() const { return running_ == next_turn_; }

private:
    std::uint64_t next_turn_ = 0;
    std::uint64_t running_ = 0;
    std::map<std::uint64_t, std::function<void()>> waiting_;
};

std::string invoke_script(std::string_view transport) {
    return "(" + std::string(kInvokeScript) + ")(" + std::string(transport) + ");\n";
}

// The value is the handler's JSON text as it is: the page reads the envelope once.
std::string reply_resolved(std::string_view json_text) {
    std::string envelope = R"({"ok":true,"value":)";
    envelope += json_text;
    envelope += '}';
    return envelope;
}

std::string reply_rejected(const Json& value) {
    return R"({"ok":false,"error":)" + value.dump(-1, ' ', false, Json::error_handler_t::replace) +
           "}";
}

std::string reply_unanswered() { return kUnansweredEnvelope; }

InvokeDelivery::InvokeDelivery(PermissionAuthority& authority, std::function<bool(Call)> handle,
                               App& app)
    : authority_(authority), handle_(std::move(handle)), app_(app) {}

InvokeDelivery::~InvokeDelivery() = default;

void InvokeDelivery::in_turn(const std::shared_ptr<CallOrder>& order, const Window* window,
                             std::uint64_t turn, std::function<void()> hand_over) {
    order->ready(turn, std::move(hand_over));
    // The earliest call in flight is one on a worker, which holds its window: the address is the
    // same window while it has an order. Once none is in flight, its next call starts a new one.
    if (!order->idle()) return;
    if (const auto found = orders_.find(window); found != orders_.end() && found->second == order)
        orders_.erase(found);
}

void InvokeDelivery::deliver(std::string text, WindowHandle caller, std::string document_url,
                             std::shared_ptr<ReplyChannel> channel) {
    auto reply = std::make_shared<PageReply>(std::move(channel));
    const Window* window = caller.get();
    auto& slot = orders_[window];
    if (!slot) slot = std::make_shared<CallOrder>();
    const std::shared_ptr<CallOrder> order = slot;
    const std::uint64_t turn = order->take_turn();
    const InvokeRoute route{authority_, handle_, app_};
    if (text.size() > kMaxInvokeMessageBytes) {
        in_turn(order, window, turn, [reply] { reply->answer(reply_rejected(Json("Lời gọi quá lớn."))); });
        return;
    }
    if (text.size() <= kLargeInvokeMessageBytes) {
        in_turn(order, window, turn,
                [route, read = read_message(text), caller = std::move(caller),
                 document_url = std::move(document_url), reply]() mutable {
                    hand_over(route, std::move(read), std::move(caller), document_url, reply);
                });
        return;
    }
    // A data package takes a good part of a second to read: a worker reads it, so that the
    // window keeps answering meanwhile.
    app_.spawn_blocking([this, route, text = std::move(text), caller = std::move(caller),
                         document_url = std::move(document_url), order, turn, reply]() mutable {
        auto read = read_message(text);
        text = std::string();
        app_.post([this, route, read = std::move(read), caller = std::move(caller),
                   document_url = std::move(document_url), order, turn, reply]() mutable {
            const Window* window = caller.get();
            in_turn(order, window, turn,
                    [route, read = std::move(read), caller = std::move(caller),
                     document_url = std::move(document_url), reply]() mutable {
                        hand_over(route, std::move(read), std::move(caller), document_url, reply);
                    });
        });
    });
}

}  // namespace orvane::shell
