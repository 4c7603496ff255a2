#include "shell/gtk/invoke_channel.h"

#include <utility>

#include "os/engine_environment.h"
#include "os/folders.h"
#include "shell/gtk/drawing.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/web_window.h"
#include "shell/invoke.h"

namespace orvane::shell::gtk {
namespace {

// The page's end of the channel (page_channel.h): each call goes out as an event on the
// document and its answer comes back as another. Built-ins are taken before the page's scripts
// run; a page that spoils them later spoils only its own calls.
std::string transport() {
    return std::string(R"JS((function () {
    var doc = document;
    var CustomEventType = CustomEvent;
    var apply = Reflect.apply;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var listen = EventTarget.prototype.addEventListener;
    var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
    var indexOf = String.prototype.indexOf;
    var slice = String.prototype.slice;
    var PromiseType = Promise;
    var waiting = Object.create(null);
    var next = 0;
    apply(listen, doc, [')JS") + kReplyEvent + R"JS(', function (event) {
      var detail = apply(detailOf, event, []);
      if (typeof detail !== 'string') return;
      var cut = apply(indexOf, detail, [':']);
      var id = apply(slice, detail, [0, cut]);
      var done = waiting[id];
      if (cut < 1 || done === undefined) return;
      delete waiting[id];
      done(apply(slice, detail, [cut + 1]));
    }, true]);
    return function (text) {
      return new PromiseType(function (resolve) {
        var id = String(++next);
        waiting[id] = resolve;
        apply(dispatch, doc, [new CustomEventType(')JS" + kCallEvent + R"JS(',
                                                  { detail: id + ':' + text })]);
      });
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
        if (message_ != nullptr) send(reply_unanswered());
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
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE_STRING_ARRAY);
    for (const std::string& name : os::here_only_variables())
        g_variant_builder_add(&names, "s", name.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new(kPartStartType, &names, gl_driver_to_open_first().c_str()));
}

std::string page_invoke_script() { return invoke_script(transport()); }

bool deliver_invoke(GtkApp& app, std::shared_ptr<WebWindow> caller,
                    const std::shared_ptr<CallOrder>& order, WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), kPageCallMessage) != 0) return false;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // Only the program's part in the web process sends these; anything else is not a call.
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)")))
        return false;
    const char* document = nullptr;
    const char* raw = nullptr;
    g_variant_get(parameters, "(&s&s)", &document, &raw);
    const InvokeRoute route{app.authority(), [&app](Call call) { return app.handle(std::move(call)); },
                            app};
    shell::deliver_invoke(route, std::string(raw), std::move(caller), std::string(document), order,
                          std::make_shared<PendingReply>(message));
    return true;
}

}  // namespace orvane::shell::gtk
