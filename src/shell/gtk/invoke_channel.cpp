/*
 * Connects pages to the neutral invoke over WebKit user messages. The engine loads the program's
 * part from a folder beside the program and hands it the start data. deliver_invoke checks each
 * incoming message and passes it to the app's InvokeDelivery with a PendingReply, which is
 * answered once, on the UI thread, whenever the handler replies or drops it.
 */
#include "shell/gtk/invoke_channel.h"

#include <utility>

#include "os/engine_environment.h"
#include "os/folders.h"
#include "shell/gtk/drawing.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/page_transport_script.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/web_window.h"
#include "shell/invoke.h"

namespace orvane::shell::gtk {
namespace {

// The page's end of the channel (shell/gtk/page_transport.js), on the events page_channel.h names.
std::string transport() {
    // Wraps the script in parentheses and calls it with the two event names as quoted arguments.
    return "(" + std::string(kPageTransportScript) + ")('" + kCallEvent + "', '" + kReplyEvent + "')";
}

// The page's pending promise; the engine's message is touched and released only on the UI
// thread. Released unanswered, the engine rejects the page's promise.
class PendingReply final : public ReplyChannel {
public:
    explicit PendingReply(WebKitUserMessage* message) : message_(share_ref(message)) {}

    ~PendingReply() override {
        if (message_) send(reply_unanswered());
    }

    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(std::string envelope) override {
        // Emptying message_ first makes every later send, and the destructor, do nothing.
        auto message = std::exchange(message_, {});
        if (!message) return;
        // The lambda owns the reference, so the message stays alive until the reply goes out, even
        // when the reply is posted to the UI thread.
        auto answer = [message = std::move(message), envelope = std::move(envelope)] {
            webkit_user_message_send_reply(
                message.get(),
                webkit_user_message_new(kPageCallMessage,
                                        utf8_variant(envelope.c_str(), static_cast<gssize>(envelope.size()))));
        };
        if (on_ui_thread()) answer(); else post_to_ui(std::move(answer));
    }

private:
    GObjectRef<WebKitUserMessage> message_;
};

}  // namespace

Result<std::filesystem::path> find_web_process_part() {
    const auto program = os::program_folder();
    if (!program) return fail("không tìm được thư mục của chương trình");
    // lexically_normal folds any . or .. that the configured folder name adds onto the program
    // folder.
    const auto folder = (*program / ORVANE_WEB_PROCESS_DIR).lexically_normal();
    std::error_code failed;
    // The error_code overload turns a failure to look into false instead of an exception.
    if (!std::filesystem::is_regular_file(folder / kWebProcessModule, failed))
        return fail("thiếu tệp " + (folder / kWebProcessModule).string());
    return folder;
}

void load_web_process_part(WebKitWebContext* context, const std::filesystem::path& folder) {
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE_STRING_ARRAY);
    // These are the names of variables set only in this process, passed on so the part in the web
    // process can take them back.
    for (const std::string& name : os::here_only_variables())
        g_variant_builder_add(&names, "s", name.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new(kPartStartType, &names, gl_driver_to_open_first().c_str()));
}

std::string page_invoke_script() { return invoke_script(transport()); }

bool deliver_invoke(GtkApp& app, std::shared_ptr<WebWindow> caller, WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), kPageCallMessage) != 0) return false;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // Only the program's part in the web process sends these; anything else is not a call.
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kPageCallType)))
        return false;
    const char* document = nullptr;
    const char* raw = nullptr;
    // The &s pointers borrow from parameters; they are copied into strings in the call below,
    // while message still holds them.
    g_variant_get(parameters, "(&s&s)", &document, &raw);
    app.invoke().deliver(std::string(raw), std::move(caller), std::string(document),
                         std::make_shared<PendingReply>(message));
    return true;
}

}  // namespace orvane::shell::gtk
