#include "shell/gtk/top_level_policy.h"

#include <algorithm>
#include <string_view>

#include "shell/shell.h"

namespace orvane::shell::gtk {
namespace {

// A request older than this has long had its answer or failed.
constexpr auto kRequestKept = std::chrono::seconds(30);
constexpr std::size_t kRequestsKept = 64;

gboolean answer(WebKitPolicyDecision* decision, bool proceed) {
    if (proceed) webkit_policy_decision_use(decision);
    else webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void NavigationGestures::requested(const char* uri, bool user_gesture) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(requests_, [&](const Request& request) {
        return request.uri == uri || now - request.at > kRequestKept;
    });
    if (requests_.size() == kRequestsKept) requests_.pop_front();
    requests_.push_back({uri, user_gesture, now});
}

bool NavigationGestures::answered(const char* uri) {
    const auto found = std::find_if(requests_.begin(), requests_.end(),
                                    [&](const Request& request) { return request.uri == uri; });
    if (found == requests_.end()) return false;
    const bool user_gesture = found->user_gesture;
    requests_.erase(found);
    return user_gesture;
}

bool is_web_address(const char* uri) {
    if (uri == nullptr) return false;
    // The engine hands over parsed addresses, so the scheme is already in lower case.
    const std::string_view text = uri;
    return text.starts_with("http://") || text.starts_with("https://");
}

bool is_decided_at_response(const char* uri) {
    if (uri == nullptr) return false;
    const std::string_view text = uri;
    // Not blob:, whose origin is in its address: let through to its answer, a frame's blob sent
    // to the top of the window has already taken the page down when it is refused.
    return is_web_address(uri) || text.starts_with("data:") ||
           (text.starts_with(kLocalScheme) && text.substr(kLocalScheme.size()).starts_with(":"));
}

bool is_about_address(const char* uri) {
    return uri != nullptr && std::string_view(uri).starts_with("about:");
}

gboolean decide_policy(const AskNavigation& ask, NavigationGestures& gestures,
                       WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (!ask) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
        // Top level or frame is known only at the response, or once shown; see the header.
        // A redirect is requested again, with the gesture of the request it came from.
        if (is_decided_at_response(uri)) {
            gestures.requested(uri, user_gesture);
            return answer(decision, true);
        }
        if (is_about_address(uri)) return answer(decision, true);
        return answer(decision, ask(uri != nullptr ? uri : "", user_gesture));
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (!is_decided_at_response(uri)) return FALSE;  // asked at its navigation decision
        const bool user_gesture = gestures.answered(uri);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        // Allowed: the engine still decides between showing and downloading.
        if (ask(uri, user_gesture)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // New-window requests are decided in `create`, which also sees window.open().
    return FALSE;
}

gboolean decide_failed_load(const AskNavigation& ask, NavigationGestures& gestures,
                            WebKitLoadEvent event, const char* failing_uri, const GError* error) {
    if (!ask || !is_web_address(failing_uri)) return FALSE;
    // After the commit the handler has already allowed the page.
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return FALSE;
    // A refused answer and a load given up for another end this way; neither shows a page.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    return ask(failing_uri, gestures.answered(failing_uri)) ? FALSE : TRUE;
}

}  // namespace orvane::shell::gtk
