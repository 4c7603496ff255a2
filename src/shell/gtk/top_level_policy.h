#pragma once
// Which navigations a window's navigation handler decides: those of its top-level page.
// WebKitGTK's navigation decision does not say which frame it is for; the response decision
// does. So a web address (http, https) goes ahead at the navigation decision and the handler is
// asked once the main frame's answer arrives, after any redirects, while frames load what they
// like. Any other address gets no answer to wait for and is asked at once, from whatever frame.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace orvane::shell::gtk {

// True for http and https addresses, the ones decided at the response.
bool is_web_address(const char* uri);

// The web view's decide-policy: true when it has decided, false to leave it to the engine.
gboolean decide_policy(const WindowOptions& options, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type);

// The web view's load-failed: a top-level web load that failed before its answer arrived was
// never put to the handler. True when the handler refuses it, so the window keeps its page
// instead of showing the engine's error page.
gboolean decide_failed_load(const WindowOptions& options, WebKitLoadEvent event,
                            const char* failing_uri, const GError* error);

}  // namespace orvane::shell::gtk
