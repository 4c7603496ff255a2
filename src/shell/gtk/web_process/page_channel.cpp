// Runs inside the engine's web process. Each top-level document the program shows gets the
// invoke channel in a script world of its own: page scripts share its document but none of its
// objects, so they can neither reach nor replace what sends the calls. The page's own script
// asks through events on the document; the channel sends each call, with the address of the
// document it arrived on, as a user message to the document's own view. A channel answers only
// while its document is the page's current one. In every document, frames included, window.open
// tells the view which origin asks, since the engine's request for the new window does not.

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <webkit2/webkit-web-extension.h>

#include "gl_driver.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/web_process/channel_script.h"
#include "shell/gtk/web_process/window_open_script.h"
#include "shell/reply_envelope.h"

namespace {

using orvane::shell::kUnansweredEnvelope;
using orvane::shell::gtk::adopt_ref;
using orvane::shell::gtk::GObjectRef;
using orvane::shell::gtk::kCallEvent;
using orvane::shell::gtk::kChannelScript;
using orvane::shell::gtk::kChannelWorld;
using orvane::shell::gtk::kOpeningMessage;
using orvane::shell::gtk::kOpeningType;
using orvane::shell::gtk::kPageCallMessage;
using orvane::shell::gtk::kPageReplyType;
using orvane::shell::gtk::kPartStartType;
using orvane::shell::gtk::kReplyEvent;
using orvane::shell::gtk::kWindowOpenScript;
using orvane::shell::gtk::share_ref;
using orvane::shell::gtk::utf8_variant;

WebKitWebExtension* g_extension = nullptr;
WebKitScriptWorld* g_world = nullptr;
// Every document gets a number when its window object is made; a page's current one is the last.
guint64 g_documents = 0;
std::unordered_map<guint64, guint64> g_current_document;

struct DocumentRef {
    guint64 page_id;
    guint64 document;
};

// The document's reply callback while its call is out.
struct PendingCall {
    GObjectRef<JSCValue> reply;
};

void settle(std::unique_ptr<PendingCall> call, const char* envelope) {
    adopt_ref(jsc_value_function_call(call->reply.get(), G_TYPE_STRING, envelope, G_TYPE_NONE));
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    const auto answer =
        adopt_ref(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
    GVariant* parameters = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kPageReplyType)))
        settle(std::move(call), g_variant_get_string(parameters, nullptr));
    else
        settle(std::move(call), kUnansweredEnvelope);
}

void post(const char* address, const char* text, JSCValue* reply, gpointer data) {
    const auto* document = static_cast<const DocumentRef*>(data);
    if (address == nullptr || text == nullptr || !jsc_value_is_function(reply)) return;
    auto call = std::make_unique<PendingCall>(PendingCall{share_ref(reply)});
    // A document the page has left can still be reached through what others kept of it; its
    // calls go nowhere.
    const auto current = g_current_document.find(document->page_id);
    WebKitWebPage* page = webkit_web_extension_get_page(g_extension, document->page_id);
    if (current == g_current_document.end() || current->second != document->document ||
        page == nullptr) {
        settle(std::move(call), kUnansweredEnvelope);
        return;
    }
    // Of kPageCallType: the document's address, then the call's text.
    GVariant* items[] = {utf8_variant(address), utf8_variant(text)};
    GVariant* parameters = g_variant_new_tuple(items, 2);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPageCallMessage, parameters),
                                         nullptr, on_answer, call.release());
}

// Evaluates `source`, a function, in `context` and calls it with `arguments`.
void run_setup(JSCContext* context, std::string_view source, std::initializer_list<JSCValue*> arguments) {
    const auto setup =
        adopt_ref(jsc_context_evaluate(context, source.data(), static_cast<gssize>(source.size())));
    if (!setup || !jsc_value_is_function(setup.get())) return;
    std::vector<JSCValue*> values(arguments);
    // What the setup answers is dropped at once.
    adopt_ref(jsc_value_function_callv(setup.get(), static_cast<guint>(values.size()), values.data()));
}

struct OpeningDocument {
    guint64 page_id;
    std::string origin;
};

void opening(gboolean asks, gpointer data) {
    const auto* document = static_cast<const OpeningDocument*>(data);
    WebKitWebPage* page = webkit_web_extension_get_page(g_extension, document->page_id);
    if (page == nullptr) return;
    GVariant* parameters = g_variant_new(kOpeningType, asks, asks ? document->origin.c_str() : "");
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kOpeningMessage, parameters),
                                         nullptr, nullptr, nullptr);
}

// The document's serialised origin, read in the channel's world: page scripts can shadow
// `origin` in their own world but not here. "null" when it cannot be read.
std::string document_origin(WebKitFrame* frame) {
    const auto context = adopt_ref(webkit_frame_get_js_context_for_script_world(frame, g_world));
    const auto value = adopt_ref(jsc_context_evaluate(context.get(), "self.origin", -1));
    if (!value || !jsc_value_is_string(value.get())) return "null";
    g_autofree char* text = jsc_value_to_string(value.get());
    return text;
}

void watch_window_open(WebKitWebPage* page, WebKitFrame* frame) {
    const auto context = adopt_ref(webkit_frame_get_js_context(frame));
    const auto function = adopt_ref(jsc_value_new_function(
        context.get(), nullptr, G_CALLBACK(opening),
        new OpeningDocument{webkit_web_page_get_id(page), document_origin(frame)},
        [](gpointer data) { delete static_cast<OpeningDocument*>(data); }, G_TYPE_NONE, 1,
        G_TYPE_BOOLEAN));
    run_setup(context.get(), kWindowOpenScript, {function.get()});
}

void open_channel(WebKitWebPage* page, WebKitFrame* frame) {
    const guint64 page_id = webkit_web_page_get_id(page);
    const guint64 document = ++g_documents;
    g_current_document[page_id] = document;

    const auto context = adopt_ref(webkit_frame_get_js_context_for_script_world(frame, g_world));
    const auto function = adopt_ref(jsc_value_new_function(
        context.get(), nullptr, G_CALLBACK(post), new DocumentRef{page_id, document},
        [](gpointer data) { delete static_cast<DocumentRef*>(data); }, G_TYPE_NONE, 3, G_TYPE_STRING,
        G_TYPE_STRING, JSC_TYPE_VALUE));
    const auto call_event = adopt_ref(jsc_value_new_string(context.get(), kCallEvent));
    const auto reply_event = adopt_ref(jsc_value_new_string(context.get(), kReplyEvent));
    run_setup(context.get(), kChannelScript, {function.get(), call_event.get(), reply_event.get()});
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    watch_window_open(page, frame);
    // Frames never call the program: only the top-level document gets a channel.
    if (webkit_frame_is_main_frame(frame)) open_channel(page, frame);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_object_weak_ref(
        G_OBJECT(page),
        [](gpointer id, GObject*) {
            g_current_document.erase(static_cast<guint64>(reinterpret_cast<guintptr>(id)));
        },
        reinterpret_cast<gpointer>(static_cast<guintptr>(webkit_web_page_get_id(page))));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* start) {
    if (start != nullptr && g_variant_is_of_type(const_cast<GVariant*>(start),
                                                 G_VARIANT_TYPE(kPartStartType))) {
        g_autoptr(GVariant) names = g_variant_get_child_value(const_cast<GVariant*>(start), 0);
        // Before the engine reads them: what the program set for its own process only.
        GVariantIter each;
        g_variant_iter_init(&each, names);
        const char* name = nullptr;
        while (g_variant_iter_next(&each, "&s", &name)) ::unsetenv(name);
        const char* driver = nullptr;
        g_variant_get_child(const_cast<GVariant*>(start), 1, "&s", &driver);
        orvane::shell::gtk::open_gl_driver_first(driver);
    }
    g_extension = extension;
    g_world = webkit_script_world_new_with_name(kChannelWorld);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    // The page's own world is told of every new document, whatever scripts it holds.
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
