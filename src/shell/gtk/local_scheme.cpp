/*
 * Serves the local scheme from the embedded pages. Each request's path goes to serve_local_page,
 * and finish wraps the answer in an in-memory stream with a status, a type and a Content-Type
 * header. Registration also marks the scheme as secure and CORS-enabled.
 */
#include "shell/gtk/local_scheme.h"

#include <string>

#include "shell/gtk/gobject_ref.h"
#include "shell/local_pages.h"

namespace orvane::shell::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, guint status, const char* reason,
            const std::string& content_type, std::string body) {
    // The body moves to the heap, and GBytes frees it through the lambda once its last reference
    // goes, so the body is never copied.
    auto* text = new std::string(std::move(body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        text);
    // g_autoptr drops only this reference; the memory stream keeps the bytes alive until it is
    // read.
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    const auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes));
    const auto response = adopt_ref(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    if (!content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
        // Scripts reading the answer's headers (fetch) see only what is set here.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& pages = *static_cast<const EmbeddedPages*>(data);
    const char* address = webkit_uri_scheme_request_get_uri(request);
    // Anything that is not a local page, or a path with no embedded page, ends in the 404 below.
    if (address != nullptr && is_local_page(address)) {
        // The path goes on still encoded, as the engine hands it over.
        const char* path = webkit_uri_scheme_request_get_path(request);
        auto page = serve_local_page(pages, path != nullptr ? path : "");
        if (page) {
            finish(request, 200, "OK", page->mime_type, std::move(page->bytes));
            return;
        }
    }
    finish(request, 404, "Not Found", "text/plain; charset=utf-8", "Không tìm thấy trang.");
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const EmbeddedPages& pages) {
    const std::string scheme(kLocalScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                           const_cast<EmbeddedPages*>(&pages), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so the pages count as a secure context; CORS-enabled, so their fetch works.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orvane::shell::gtk
