#pragma once
// Which page may call which of the program's commands: the static set the program is built with,
// plus the sets added while it runs. Every call is checked here before the command handler sees it.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/shell.h"

namespace orvane::shell {

enum class Verdict { allowed, refused, not_a_program_command };

// Thread-safe: add() and check() may run on any thread.
class PermissionAuthority {
public:
    explicit PermissionAuthority(PermissionData data);

    // Refuses an unknown permission name, an identifier already added and a remote URL pattern
    // that does not parse; a refused set changes nothing. A pattern is an origin followed by a
    // path glob, e.g. "https://spa.vn/*" or "http://10.0.0.5:8080/backoffice*": scheme, host and
    // port must be equal (compared as parsed and serialised origins, so "HTTPS://Spa.VN:443"
    // equals "https://spa.vn"); the glob applies to the URL's path only, whatever its query or
    // fragment. A pattern without a path means "/".
    Result<void> add(const CapabilitySet& set);

    // caller_url: the address of the calling document, e.g.
    // "orvane://localhost/index.html#cai-dat" or "https://spa.vn/backoffice". A name that is no
    // command of ours is not_a_program_command for the local pages and refused for any other.
    Verdict check(std::string_view command, std::string_view window_label,
                  std::string_view webview_label, std::string_view caller_url) const;

private:
    struct UrlPattern {
        std::string origin;  // serialised, never "null"
        std::string path_glob;
    };
    struct Rule {
        std::string command;
        bool local = false;                   // matches local callers
        std::vector<UrlPattern> remote_urls;  // parsed once, when the set is added
        std::vector<std::string> windows;
        std::vector<std::string> webviews;
    };
    friend std::optional<UrlPattern> parse_url_pattern(std::string_view pattern);

    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> commands_;
    std::set<std::string, std::less<>> identifiers_;
    std::vector<Rule> allowed_;
    std::vector<Rule> denied_;
};

// "allow-offline-mark-sent" / "deny-offline-mark-sent" for "offline_mark_sent": how a capability
// set names a command's permissions.
std::string permission_name(std::string_view command, bool allow);

std::string not_allowed_text(std::string_view command);  // "Command X not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command X not found"

// '*' matches any run of bytes (also none, also '/'), '?' exactly one byte; nothing else is special.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace orvane::shell
