#include "shell/gtk/invoke_channel.h"

#include <utility>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/web_window.h"
#include "shell/invoke.h"

namespace orvane::shell::gtk {
namespace {

// Evaluates at document start, before page scripts can replace what it captures.
constexpr std::string_view kTransport = R"JS((function () {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers.orvane;
    if (!handler || typeof handler.postMessage !== 'function') return undefined;
    return Function.prototype.bind.call(handler.postMessage, handler);
  })())JS";

// The page's pending promise; the engine objects are touched and released only on the UI
// thread.
class PendingReply final : public ReplyChannel {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}

    ~PendingReply() override {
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

    void send(std::string envelope) override {
        auto* reply = std::exchange(reply_, nullptr);
        auto* context = std::exchange(context_, nullptr);
        if (reply == nullptr) return;
        auto answer = [reply, context, envelope = std::move(envelope)] {
            JSCValue* value = jsc_value_new_string(context, envelope.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (on_ui_thread()) answer(); else post_to_ui(std::move(answer));
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

}  // namespace

std::string page_invoke_script(std::string_view key) { return invoke_script(key, kTransport); }

void deliver_invoke(GtkApp& app, std::shared_ptr<WebWindow> caller,
                    const std::optional<std::string>& committed_url, JSCValue* message,
                    WebKitScriptMessageReply* reply) {
    auto channel = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    std::string text;
    if (jsc_value_is_string(message)) {
        char* raw = jsc_value_to_string(message);
        text = raw != nullptr ? raw : "";
        g_free(raw);
    }
    const InvokeRoute route{app.invoke_key(), app.authority(),
                            [&app](Call call) { return app.handle(std::move(call)); }, app};
    shell::deliver_invoke(route, text, std::move(caller), committed_url, std::move(channel));
}

}  // namespace orvane::shell::gtk
