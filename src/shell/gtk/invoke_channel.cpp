#include "shell/gtk/invoke_channel.h"

#include <utility>

#include "os/folders.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/web_window.h"
#include "shell/invoke.h"

namespace orvane::shell::gtk {
namespace {

// Evaluates at document start, before page scripts can reach the function it takes away.
std::string transport() {
    const std::string post = std::string("window.") + kPagePostFunction;
    return R"JS((function () {
    var post = )JS" + post + R"JS(;
    if (typeof post !== 'function') return undefined;
    delete )JS" + post + R"JS(;
    var PromiseType = Promise;
    return function (text) {
      return new PromiseType(function (resolve, reject) { post(text, resolve, reject); });
    };
  })())JS";
}

GVariant* utf8_variant(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return g_variant_new_string(text.c_str());
    return g_variant_new_take_string(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
}

// The page's pending promise; the engine's message is touched and released only on the UI
// thread. Released unanswered, the engine rejects the page's promise.
class PendingReply final : public ReplyChannel {
public:
    explicit PendingReply(WebKitUserMessage* message)
        : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}

    ~PendingReply() override {
        if (message_ == nullptr) return;
        auto* message = message_;
        auto release = [message] { g_object_unref(message); };
        if (on_ui_thread()) release(); else post_to_ui(release);
    }

    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(std::string envelope) override {
        auto* message = std::exchange(message_, nullptr);
        if (message == nullptr) return;
        auto answer = [message, envelope = std::move(envelope)] {
            webkit_user_message_send_reply(
                message, webkit_user_message_new(kPageCallMessage, utf8_variant(envelope)));
            g_object_unref(message);
        };
        if (on_ui_thread()) answer(); else post_to_ui(std::move(answer));
    }

private:
    WebKitUserMessage* message_;
};

}  // namespace

Result<std::filesystem::path> find_web_process_part() {
    const auto program = os::program_folder();
    if (!program) return fail("không tìm được thư mục của chương trình");
    const auto folder = (*program / ORVANE_WEB_PROCESS_DIR).lexically_normal();
    std::error_code failed;
    if (!std::filesystem::is_regular_file(folder / kWebProcessModule, failed))
        return fail("thiếu tệp " + (folder / kWebProcessModule).string());
    return folder;
}

void load_web_process_part(WebKitWebContext* context, const std::filesystem::path& folder) {
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

std::string page_invoke_script(std::string_view key) { return invoke_script(key, transport()); }

bool deliver_invoke(GtkApp& app, std::shared_ptr<WebWindow> caller,
                    const std::optional<std::string>& committed_url, WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), kPageCallMessage) != 0) return false;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    std::string text;
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        gsize length = 0;
        const char* raw = g_variant_get_string(parameters, &length);
        text.assign(raw, length);
    }
    const InvokeRoute route{app.invoke_key(), app.authority(),
                            [&app](Call call) { return app.handle(std::move(call)); }, app};
    shell::deliver_invoke(route, std::move(text), std::move(caller), committed_url,
                          std::make_shared<PendingReply>(message));
    return true;
}

}  // namespace orvane::shell::gtk
