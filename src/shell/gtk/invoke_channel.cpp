#include "shell/gtk/invoke_channel.h"

#include <atomic>
#include <utility>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/web_window.h"
#include "shell/invoke.h"
#include "shell/permissions.h"

namespace orvane::shell::gtk {
namespace {

constexpr const char* kUnansweredText = "Lệnh đã kết thúc mà không trả lời.";

// The page's pending promise. Whoever answers first wins; the engine objects are touched and
// released only on the UI thread.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}

    ~PendingReply() {
        if (reply_ == nullptr) return;
        auto* reply = reply_;
        auto* context = context_;
        auto release = [reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (on_ui_thread()) release(); else post_to_ui(release);
    }

    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    bool answered() const { return answered_; }

    void answer(std::string envelope) {
        if (answered_.exchange(true)) return;
        auto* reply = std::exchange(reply_, nullptr);
        auto* context = std::exchange(context_, nullptr);
        auto send = [reply, context, envelope = std::move(envelope)] {
            JSCValue* value = jsc_value_new_string(context, envelope.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (on_ui_thread()) send(); else post_to_ui(std::move(send));
    }

private:
    std::atomic<bool> answered_{false};
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

class GtkResponder final : public Responder {
public:
    explicit GtkResponder(std::shared_ptr<PendingReply> pending) : pending_(std::move(pending)) {}

    ~GtkResponder() override {
        if (pending_->answered()) return;
        // Later, not now: a handler that declines a call drops its responder before the shell
        // gives the call its not-found answer.
        post_to_ui([pending = pending_] { pending->answer(reply_rejected(Json(kUnansweredText))); });
    }

    void resolve(const std::string& json_text) override { pending_->answer(reply_resolved(json_text)); }
    void reject(const Json& value) override { pending_->answer(reply_rejected(value)); }

private:
    std::shared_ptr<PendingReply> pending_;
};

}  // namespace

void deliver_invoke(GtkApp& app, std::shared_ptr<WebWindow> caller,
                    const std::optional<std::string>& committed_url, JSCValue* message,
                    WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));

    std::string text;
    if (jsc_value_is_string(message)) {
        char* raw = jsc_value_to_string(message);
        text = raw != nullptr ? raw : "";
        g_free(raw);
    }
    auto call = read_invoke_message(text, app.invoke_key());
    if (!call) {
        pending->answer(reply_rejected(Json(call.error())));
        return;
    }

    const std::string label = caller->label();
    const auto verdict =
        app.authority().check(call->command, label, label, committed_url.value_or(""));
    if (verdict == Verdict::refused) {
        pending->answer(reply_rejected(Json(not_allowed_text(call->command))));
        return;
    }

    const std::string command = call->command;
    Call delivered{command, std::move(call->arguments), std::move(caller),
                   std::make_unique<GtkResponder>(pending)};
    if (!app.handle(std::move(delivered)))
        pending->answer(reply_rejected(Json(not_found_text(command))));
}

}  // namespace orvane::shell::gtk
