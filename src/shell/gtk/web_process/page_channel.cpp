// Runs inside the engine's web process. Each top-level document the program shows gets the
// invoke channel in a script world of its own: page scripts share its document but none of its
// objects, so they can neither reach nor replace what sends the calls. The page's own script
// asks through events on the document; the channel sends each call, with the address of the
// document it arrived on, as a user message to the document's own view. A channel answers only
// while its document is the page's current one. In every document, frames included, window.open
// tells the view which origin asks, since the engine's request for the new window does not.

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include <webkit2/webkit-web-extension.h>

#include "gl_driver.h"
#include "shell/gtk/page_channel.h"

namespace {

using orvane::shell::gtk::kCallEvent;
using orvane::shell::gtk::kChannelWorld;
using orvane::shell::gtk::kOpeningMessage;
using orvane::shell::gtk::kPageCallMessage;
using orvane::shell::gtk::kPartStartType;
using orvane::shell::gtk::kReplyEvent;

// The answer the page gets when the view sends none (it closed while the call was out); the
// page's script words it.
constexpr const char* kUnansweredEnvelope = R"({"ok":false})";

WebKitWebExtension* g_extension = nullptr;
WebKitScriptWorld* g_world = nullptr;
// Every document gets a number when its window object is made; a page's current one is the last.
guint64 g_documents = 0;
std::unordered_map<guint64, guint64> g_current_document;

struct DocumentRef {
    guint64 page_id;
    guint64 document;
};

// Runs in the channel's world at the start of each document: `post(address, text, reply)` is
// the native function of this document alone. A blank document (a new window's first one,
// which its opener can write into) gets no channel.
std::string channel_script() {
    return std::string(R"JS((function (post) {
  'use strict';
  var doc = document;
  if (doc.URL === '' || doc.URL.indexOf('about:') === 0) return;
  var CustomEventType = CustomEvent;
  doc.addEventListener(')JS") + kCallEvent + R"JS(', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var cut = detail.indexOf(':');
    if (cut < 1) return;
    var id = detail.slice(0, cut);
    post(doc.URL, detail.slice(cut + 1), function (envelope) {
      doc.dispatchEvent(new CustomEventType(')JS" + kReplyEvent + R"JS(',
                                            { detail: id + ':' + envelope }));
    });
  }, true);
}))JS";
}

// The document's reply callback while its call is out.
struct PendingCall {
    JSCValue* reply;
};

void settle(PendingCall* call, const char* envelope) {
    JSCValue* result = jsc_value_function_call(call->reply, G_TYPE_STRING, envelope, G_TYPE_NONE);
    if (result != nullptr) g_object_unref(result);
    g_object_unref(call->reply);
    delete call;
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    WebKitUserMessage* answer =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    GVariant* parameters = answer != nullptr ? webkit_user_message_get_parameters(answer) : nullptr;
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
        settle(call, g_variant_get_string(parameters, nullptr));
    else
        settle(call, kUnansweredEnvelope);
    if (answer != nullptr) g_object_unref(answer);
}

// A message's text must be UTF-8: should the engine hand over anything else, the bytes that are
// not reach the program as U+FFFD.
GVariant* utf8_variant(const char* text) {
    return g_utf8_validate(text, -1, nullptr) ? g_variant_new_string(text)
                                              : g_variant_new_take_string(g_utf8_make_valid(text, -1));
}

void post(const char* address, const char* text, JSCValue* reply, gpointer data) {
    const auto* document = static_cast<const DocumentRef*>(data);
    if (address == nullptr || text == nullptr || !jsc_value_is_function(reply)) return;
    auto* call = new PendingCall{JSC_VALUE(g_object_ref(reply))};
    // A document the page has left can still be reached through what others kept of it; its
    // calls go nowhere.
    const auto current = g_current_document.find(document->page_id);
    WebKitWebPage* page = webkit_web_extension_get_page(g_extension, document->page_id);
    if (current == g_current_document.end() || current->second != document->document ||
        page == nullptr) {
        settle(call, kUnansweredEnvelope);
        return;
    }
    GVariant* parameters = g_variant_new("(@s@s)", utf8_variant(address), utf8_variant(text));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPageCallMessage, parameters),
                                         nullptr, on_answer, call);
}

// Evaluates `source`, a function of one argument, in `context` and calls it with `argument`.
void run_setup(JSCContext* context, const std::string& source, JSCValue* argument) {
    JSCValue* setup = jsc_context_evaluate(context, source.c_str(), static_cast<gssize>(source.size()));
    if (setup != nullptr && jsc_value_is_function(setup)) {
        JSCValue* done = jsc_value_function_call(setup, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
        if (done != nullptr) g_object_unref(done);
    }
    if (setup != nullptr) g_object_unref(setup);
}

// Runs in the page's own world at the start of each document, before its scripts:
// `opening(asks)` is the native function of this document alone. A page that gets hold of the
// engine's window.open some other way only loses the handle on its window.
constexpr const char* kOpeningScript = R"JS((function (opening) {
  'use strict';
  var engineOpen = window.open;
  if (typeof engineOpen !== 'function') return;
  var apply = Reflect.apply;
  var owner = window;
  window.open = function open() {
    opening(true);
    try {
      return apply(engineOpen, owner, arguments);
    } finally {
      opening(false);
    }
  };
}))JS";

struct OpeningDocument {
    guint64 page_id;
    std::string origin;
};

void opening(gboolean asks, gpointer data) {
    const auto* document = static_cast<const OpeningDocument*>(data);
    WebKitWebPage* page = webkit_web_extension_get_page(g_extension, document->page_id);
    if (page == nullptr) return;
    GVariant* parameters = g_variant_new("(bs)", asks, asks ? document->origin.c_str() : "");
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kOpeningMessage, parameters),
                                         nullptr, nullptr, nullptr);
}

// The document's serialised origin, read in the channel's world: page scripts can shadow
// `origin` in their own world but not here. "null" when it cannot be read.
std::string document_origin(WebKitFrame* frame) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, g_world);
    JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
    std::string origin = "null";
    if (value != nullptr && jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        origin = text;
        g_free(text);
    }
    if (value != nullptr) g_object_unref(value);
    g_object_unref(context);
    return origin;
}

void watch_window_open(WebKitWebPage* page, WebKitFrame* frame) {
    JSCContext* context = webkit_frame_get_js_context(frame);
    JSCValue* function = jsc_value_new_function(
        context, nullptr, G_CALLBACK(opening),
        new OpeningDocument{webkit_web_page_get_id(page), document_origin(frame)},
        [](gpointer data) { delete static_cast<OpeningDocument*>(data); }, G_TYPE_NONE, 1,
        G_TYPE_BOOLEAN);
    run_setup(context, kOpeningScript, function);
    g_object_unref(function);
    g_object_unref(context);
}

void open_channel(WebKitWebPage* page, WebKitFrame* frame) {
    const guint64 page_id = webkit_web_page_get_id(page);
    const guint64 document = ++g_documents;
    g_current_document[page_id] = document;

    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, g_world);
    JSCValue* function = jsc_value_new_function(
        context, nullptr, G_CALLBACK(post), new DocumentRef{page_id, document},
        [](gpointer data) { delete static_cast<DocumentRef*>(data); }, G_TYPE_NONE, 3, G_TYPE_STRING,
        G_TYPE_STRING, JSC_TYPE_VALUE);
    run_setup(context, channel_script(), function);
    g_object_unref(function);
    g_object_unref(context);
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
        GVariant* names = g_variant_get_child_value(const_cast<GVariant*>(start), 0);
        // Before the engine reads them: what the program set for its own process only.
        GVariantIter each;
        g_variant_iter_init(&each, names);
        const char* name = nullptr;
        while (g_variant_iter_next(&each, "&s", &name)) ::unsetenv(name);
        g_variant_unref(names);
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
