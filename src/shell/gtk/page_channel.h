#pragma once
// What the program and its part inside the engine's web process agree on: the messages between a
// page's view and the web process, and the events on the page's document. GLib only: the web
// process part includes it too.

#include <glib.h>

namespace orvane::shell::gtk {

// The user message that carries one invoke call from a page to its own view, and its answer.
// Its parameters are the calling document's address and the call's text; the answer's are the
// reply envelope (shell/invoke.h).
inline constexpr const char* kPageCallMessage = "orvane";
inline constexpr const char* kPageCallType = "(ss)";
inline constexpr const char* kPageReplyType = "s";

// The page's script and the shell's channel meet only on the page's document: a call is a
// CustomEvent of this type whose detail is "<id>:<call text>", dispatched on the document; the
// answer comes back as one of the other type, "<id>:<reply envelope>". A document's own events
// cannot be dispatched from another origin, so a call belongs to the document it arrived on.
inline constexpr const char* kCallEvent = "orvane-goi";
inline constexpr const char* kReplyEvent = "orvane-tra-loi";

// Sent by a document's window.open around the engine's request for a new window, which does not
// say who asked: parameters (true, the document's serialised origin) just before, and (false, "")
// once window.open has returned, so that one it left unused is not taken for a later request.
inline constexpr const char* kOpeningMessage = "orvane-mo-cua-so";
inline constexpr const char* kOpeningType = "(bs)";

// The script world the channel runs in, apart from every page script.
inline constexpr const char* kChannelWorld = "orvane-kenh";

// The web process part starts with the names of the variables the program set for itself alone,
// which it takes out of the web process's environment first, and the GL driver file it opens
// before the engine does ("" for none).
inline constexpr const char* kPartStartType = "(ass)";

// The file the program loads into the web process, in its web process folder.
inline constexpr const char* kWebProcessModule = "orvane-web-process.so";

// A message's text must be UTF-8: bytes of `text` (`length` of them, or up to its NUL for -1)
// that are not reach the other end as U+FFFD. A new floating value.
inline GVariant* utf8_variant(const char* text, gssize length = -1) {
    if (!g_utf8_validate(text, length, nullptr))
        return g_variant_new_take_string(g_utf8_make_valid(text, length));
    if (length < 0) return g_variant_new_string(text);
    return g_variant_new_take_string(g_strndup(text, length));
}

}  // namespace orvane::shell::gtk
