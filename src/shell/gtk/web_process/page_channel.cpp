// Runs inside the engine's web process. Each top-level page gets the function that sends its
// invoke calls to the view that shows it. Unlike a script message handler, which a popup shares
// with the page that opened it, a user message reaches exactly the page's own view, so the
// program always knows which window called.

#include <webkit2/webkit-web-extension.h>

#include "shell/gtk/page_channel.h"

namespace {

using orvane::shell::gtk::kPageCallMessage;
using orvane::shell::gtk::kPagePostFunction;

// Shown when the program gives no answer (the window closed while the call was out).
constexpr const char* kNoAnswerText = "Lệnh đã kết thúc mà không trả lời.";

WebKitWebExtension* g_extension = nullptr;

// The page a post function belongs to, looked up on each call: a page can go before its
// functions do.
struct PageRef {
    guint64 page_id;
};

// The page's promise callbacks while its call is out.
struct PendingCall {
    JSCValue* resolve;
    JSCValue* reject;
};

void settle(PendingCall* call, JSCValue* callback, const char* text) {
    JSCValue* result = jsc_value_function_call(callback, G_TYPE_STRING, text, G_TYPE_NONE);
    if (result != nullptr) g_object_unref(result);
    g_object_unref(call->resolve);
    g_object_unref(call->reject);
    delete call;
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    WebKitUserMessage* answer =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
    GVariant* parameters = answer != nullptr ? webkit_user_message_get_parameters(answer) : nullptr;
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
        settle(call, call->resolve, g_variant_get_string(parameters, nullptr));
    else
        settle(call, call->reject, kNoAnswerText);
    if (answer != nullptr) g_object_unref(answer);
}

void post(const char* text, JSCValue* resolve, JSCValue* reject, gpointer data) {
    if (text == nullptr || !jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
    auto* call = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
    WebKitWebPage* page = webkit_web_extension_get_page(g_extension, static_cast<PageRef*>(data)->page_id);
    if (page == nullptr) {
        settle(call, call->reject, kNoAnswerText);
        return;
    }
    // A message's text must be UTF-8: should the engine hand over anything else, the bytes that
    // are not reach the program as U+FFFD.
    GVariant* parameters = g_utf8_validate(text, -1, nullptr)
                               ? g_variant_new_string(text)
                               : g_variant_new_take_string(g_utf8_make_valid(text, -1));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPageCallMessage, parameters),
                                         nullptr, on_answer, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    // Frames never call the program: only the top-level page gets the function.
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(
        context, kPagePostFunction, G_CALLBACK(post), new PageRef{webkit_web_page_get_id(page)},
        [](gpointer data) { delete static_cast<PageRef*>(data); }, G_TYPE_NONE, 3, G_TYPE_STRING,
        JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    JSCValue* global = jsc_context_get_global_object(context);
    // Configurable so that the invoke script can take it away before the page's scripts run.
    jsc_value_object_define_property_data(global, kPagePostFunction, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                          function);
    g_object_unref(global);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_extension = extension;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
