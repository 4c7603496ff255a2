#pragma once
// Which navigations a window's navigation handler decides: those of its top-level page.
// WebKitGTK's navigation decision does not say which frame it is for; the response decision
// does. So an address that gets an answer (http, https, data, the local pages) goes ahead
// at the navigation decision and the handler is asked once the main frame's answer arrives,
// after any redirects, while frames load what they like. An about: page gets no answer: it is
// asked once the main frame shows it (WebWindow). Any other address (blob: among them, which
// carries its origin) is asked at once, from whatever frame.

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Puts an address of the top-level page to the window's navigation handler; `user_gesture`:
// the document that asked for it did so while handling the user's own click or key press.
using AskNavigation = std::function<bool(const char* uri, bool user_gesture)>;

// Whether the user's own click or key led to a navigation decided at its answer: the engine says
// so only at the request, and the answer does not say which request it answers. The latest
// request for an address decides, so a frame cannot lend its click to the page's later requests.
class NavigationGestures {
public:
    void requested(const char* uri, bool user_gesture);
    // The latest request for `uri` was the user's; the request is forgotten.
    bool answered(const char* uri);

private:
    struct Request {
        std::string uri;
        bool user_gesture;
        std::chrono::steady_clock::time_point at;
    };
    std::deque<Request> requests_;
};

// True for the addresses decided at the main frame's answer.
bool is_decided_at_response(const char* uri);
// True for http and https addresses.
bool is_web_address(const char* uri);
// True for about: addresses, decided once shown.
bool is_about_address(const char* uri);

// The web view's decide-policy: true when it has decided, false to leave it to the engine.
gboolean decide_policy(const AskNavigation& ask, NavigationGestures& gestures,
                       WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

// The web view's load-failed: a top-level web load that failed before its answer arrived was
// never put to the handler. True when the handler refuses it, so the window keeps its page
// instead of showing the engine's error page.
gboolean decide_failed_load(const AskNavigation& ask, NavigationGestures& gestures,
                            WebKitLoadEvent event, const char* failing_uri, const GError* error);

}  // namespace orvane::shell::gtk
