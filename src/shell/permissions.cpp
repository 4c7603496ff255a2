/*
 * Decides which callers may run which commands. The constructor loads the compiled-in allow rules,
 * and add() appends allow and deny rules from capability sets under the mutex. check() matches a
 * call's command, caller context and window or web-view label against those rules, and any
 * matching deny rule wins over an allow. Remote callers match by serialised origin plus a glob on
 * the path; local callers match by the rule's local flag. glob_match serves both the path check
 * and the label checks.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/url.h"
#include "shell/local_pages.h"

namespace orvane::shell {

std::optional<PermissionAuthority::UrlPattern> parse_url_pattern(std::string_view pattern) {
    const std::size_t scheme_end = pattern.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const std::size_t path_start = pattern.find('/', scheme_end + 3);
    const std::string_view origin_part = pattern.substr(0, path_start);
    const std::string_view path_glob =
        path_start == std::string_view::npos ? std::string_view("/") : pattern.substr(path_start);

    const auto parsed = url::parse(origin_part);
    if (!parsed) return std::nullopt;
    std::string origin = parsed->origin();
    // Opaque origins all serialise as "null" and would match each other.
    if (origin == "null") return std::nullopt;
    // Anything besides the origin (credentials, a query) is not a pattern we understand.
    if (parsed->href() != origin + "/") return std::nullopt;
    return PermissionAuthority::UrlPattern{std::move(origin), std::string(path_glob)};
}

namespace {

bool any_glob(const std::vector<std::string>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return glob_match(p, text); });
}

}  // namespace

// ("print_page", true) gives "allow-print-page". Underscores become hyphens, so commands "a_b" and
// "a-b" would share one permission name.
std::string permission_name(std::string_view command, bool allow) {
    std::string name(allow ? "allow-" : "deny-");
    name += command;
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

PermissionAuthority::PermissionAuthority(PermissionData data) {
    for (auto& command : data.commands) commands_.insert(std::move(command));
    for (auto& entry : data.static_allowed) {
        Rule rule;
        rule.command = std::move(entry.command);
        rule.local = entry.local;
        // A local entry keeps no remote patterns. It therefore matches only local callers, and
        // only through its local flag.
        if (!entry.local) {
            // Compiled-in patterns; one that does not parse simply matches nothing.
            for (const auto& pattern : entry.remote_urls) {
                if (auto parsed = parse_url_pattern(pattern)) rule.remote_urls.push_back(std::move(*parsed));
            }
        }
        rule.windows = std::move(entry.windows);
        rule.webviews = std::move(entry.webviews);
        allowed_.push_back(std::move(rule));
    }
}

// Patterns are parsed before locking, and every permission is resolved into local vectors before
// anything is stored. A failure at any step leaves the authority unchanged.
Result<void> PermissionAuthority::add(const CapabilitySet& set) {
    std::vector<UrlPattern> patterns;
    for (const auto& pattern : set.remote_urls) {
        auto parsed = parse_url_pattern(pattern);
        if (!parsed) return fail("Mẫu địa chỉ không hợp lệ: \"" + pattern + "\".");
        patterns.push_back(std::move(*parsed));
    }

    std::lock_guard lock(mutex_);
    if (identifiers_.contains(set.identifier)) {
        return fail("Bộ quyền \"" + set.identifier + "\" đã có.");
    }

    std::vector<Rule> allowed;
    std::vector<Rule> denied;
    for (const auto& permission : set.permissions) {
        // A name without the "allow-" prefix is looked up only among deny names. "deny-print-page"
        // finds "print_page"; "grant-print-page" finds nothing and fails the set.
        const bool allow = permission.starts_with("allow-");
        const auto command = std::find_if(commands_.begin(), commands_.end(), [&](const std::string& c) {
            return permission_name(c, allow) == permission;
        });
        if (command == commands_.end()) return fail("Không có quyền tên \"" + permission + "\".");
        Rule rule{*command, set.local, patterns, set.windows, set.webviews};
        (allow ? allowed : denied).push_back(std::move(rule));
    }

    identifiers_.insert(set.identifier);
    std::move(allowed.begin(), allowed.end(), std::back_inserter(allowed_));
    std::move(denied.begin(), denied.end(), std::back_inserter(denied_));
    return {};
}

Verdict PermissionAuthority::check(std::string_view command, std::string_view window_label,
                                   std::string_view webview_label,
                                   std::string_view caller_url) const {
    const auto caller = url::parse(caller_url);
    // An unparsable address is neither local nor matched by any remote pattern, so only a refusal
    // can result.
    const bool local = caller && is_local_page(*caller);
    // Remote patterns never match an opaque origin, so "null" stands for "no remote match".
    const std::string origin = caller && !local ? caller->origin() : std::string("null");

    std::lock_guard lock(mutex_);
    // Local pages learn that the name is no command. Other callers get the same verdict as a
    // denied command.
    if (!commands_.contains(command)) return local ? Verdict::not_a_program_command : Verdict::refused;

    const auto matches = [&](const Rule& rule) {
        if (rule.command != command) return false;
        // A rule needs the caller's context plus at least one glob hit on either the window label
        // or the web-view label. A rule with both label lists empty matches nothing.
        const bool context =
            local ? rule.local
                  : std::any_of(rule.remote_urls.begin(), rule.remote_urls.end(),
                                [&](const UrlPattern& p) {
                                    return p.origin == origin && glob_match(p.path_glob, caller->path);
                                });
        return context && (any_glob(rule.windows, window_label) ||
                           any_glob(rule.webviews, webview_label));
    };
    // Deny rules are checked first, so a caller matched by both a deny and an allow rule is
    // refused.
    if (std::any_of(denied_.begin(), denied_.end(), matches)) return Verdict::refused;
    if (std::any_of(allowed_.begin(), allowed_.end(), matches)) return Verdict::allowed;
    return Verdict::refused;
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

// This is a single pass with one saved '*' position. "a*c" against "abcbc": after the first 'c',
// "bc" is left with the pattern used up. The star then resumes one byte later, until the final 'c'
// ends the text.
bool glob_match(std::string_view pattern, std::string_view text) {
    // Greedy match that backtracks only to the last '*': never exponential.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace orvane::shell
