/*
 * Tests the verdicts PermissionAuthority gives for a command called from a window, a webview and a
 * page URL. The cases cover the local origin, static entries matched by window or webview glob,
 * capability sets added at run time for remote URL patterns, deny over allow, sets that add()
 * refuses, and add and check racing across threads. Each test builds its own authority from
 * PermissionData, may add sets through add() (whose result has ok() and error()), then asks
 * check(command, window, webview, url). The refusal texts and the glob_match and URL-pattern
 * matchers are tested as tables.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvane::shell {
namespace {

// A local page with a fragment; the tests expect it to count as the local origin, so the fragment
// plays no part in the verdict.
constexpr std::string_view kIndex = "orvane://localhost/index.html#cai-dat";

// Two program commands, both allowed to the local pages in every window.
PermissionData two_commands() {
    PermissionData data;
    data.commands = {"print_page", "save_settings"};
    for (const auto& command : data.commands) {
        PermissionEntry entry;
        entry.command = command;
        // Webviews stay empty: as WindowOrWebviewGlobMustMatch shows, a match on either list is
        // enough, so the window glob "*" alone reaches every caller.
        entry.windows = {"*"};
        data.static_allowed.push_back(entry);
    }
    return data;
}

// A set for one remote URL pattern, reaching every window and webview, granting the given
// permission identifiers such as "allow-print-page"; its local flag keeps its default unless the
// caller sets it.
CapabilitySet server_set(std::string identifier, std::string pattern,
                         std::vector<std::string> permissions) {
    CapabilitySet set;
    set.identifier = std::move(identifier);
    set.remote_urls = {std::move(pattern)};
    set.windows = {"*"};
    set.webviews = {"*"};
    set.permissions = std::move(permissions);
    return set;
}

// Only scheme orvane with host exactly localhost and no port counts as local; any path or query is
// fine, while another scheme, a port, a longer host, an empty string or unparseable text is
// refused.
TEST(PermissionAuthority, LocalOriginIsOnlyTheOrvaneSchemeOnLocalhost) {
    const PermissionAuthority authority(two_commands());
    struct Case {
        std::string_view url;
        Verdict verdict;
    };
    const Case cases[] = {
        {"orvane://localhost/index.html", Verdict::allowed},
        {"orvane://localhost/mat-mang.html?in=don&ma=1", Verdict::allowed},
        {"orvane://localhost/", Verdict::allowed},
        {"orvane://localhost:8080/index.html", Verdict::refused},
        {"orvane://localhost.evil/index.html", Verdict::refused},
        {"orvane://other/index.html", Verdict::refused},
        {"http://localhost/index.html", Verdict::refused},
        {"https://localhost/index.html", Verdict::refused},
        {"http://127.0.0.1/index.html", Verdict::refused},
        {"file:///index.html", Verdict::refused},
        {"about:blank", Verdict::refused},
        {"", Verdict::refused},
        {"not a url", Verdict::refused},
    };
    for (const auto& c : cases) {
        // Window and webview "chinh" match the static "*" entry, so only the URL varies between
        // cases.
        EXPECT_EQ(authority.check("print_page", "chinh", "chinh", c.url), c.verdict) << c.url;
    }
}

TEST(PermissionAuthority, UnknownCommandsAreNotProgramCommands) {
    PermissionAuthority authority(two_commands());
    // Names are compared exactly, so a change of case, a leading space, an extra or missing
    // suffix, an empty name or a plugin-style name gives not_a_program_command, a verdict distinct
    // from refused.
    for (std::string_view name : {"Print_page", " print_page", "print_pages", "print", "", "plugin:window|close"}) {
        EXPECT_EQ(authority.check(name, "chinh", "chinh", kIndex), Verdict::not_a_program_command)
            << name;
    }
}

TEST(PermissionAuthority, RemoteCallerNeedsAnAddedSet) {
    PermissionAuthority authority(two_commands());
    const std::string_view page = "https://spa.vn/backoffice?tab=1#x";
    // No static entry or set names this origin yet, so the remote page is refused.
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", page), Verdict::refused);

    ASSERT_TRUE(authority.add(server_set("may-chu-spa-1", "https://spa.vn/*", {"allow-print-page"})));
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", page), Verdict::allowed);
    EXPECT_EQ(authority.check("print_page", "in-3", "in-3", "https://SPA.vn:443/"), Verdict::allowed);
    // Only what the set names.
    EXPECT_EQ(authority.check("save_settings", "chinh", "chinh", page), Verdict::refused);
    // The local pages keep everything.
    EXPECT_EQ(authority.check("save_settings", "cai-dat", "cai-dat", kIndex), Verdict::allowed);

    // Each address differs from the pattern's origin in scheme, port, subdomain, host suffix, or
    // by carrying the host only in the path or userinfo; all are refused, so matching goes by the
    // parsed origin rather than a text prefix.
    const std::string_view other_origins[] = {
        "http://spa.vn/backoffice",        "https://spa.vn:8443/backoffice",
        "https://www.spa.vn/backoffice",   "https://spa.vn.evil.com/backoffice",
        "https://evil.com/https://spa.vn/", "https://spa.vn@evil.com/",
    };
    for (auto url : other_origins) {
        EXPECT_EQ(authority.check("print_page", "chinh", "chinh", url), Verdict::refused) << url;
    }
}

TEST(PermissionAuthority, RemoteSetWithLocalFalseDoesNotReachLocalPages) {
    PermissionData data;
    data.commands = {"print_page"};
    PermissionAuthority authority(std::move(data));
    auto set = server_set("s", "https://spa.vn/*", {"allow-print-page"});
    // With local false the set reaches only its remote pattern, and this data has no static
    // entries, so the local page below is refused.
    set.local = false;
    ASSERT_TRUE(authority.add(set));
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", kIndex), Verdict::refused);
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", "https://spa.vn/"), Verdict::allowed);

    auto local_too = server_set("t", "https://other.vn/*", {"allow-print-page"});
    // A set with local true grants the local pages as well, even though its pattern names another
    // host.
    local_too.local = true;
    ASSERT_TRUE(authority.add(local_too));
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", kIndex), Verdict::allowed);
}

TEST(PermissionAuthority, DenyWinsOverAllow) {
    PermissionAuthority authority(two_commands());
    ASSERT_TRUE(authority.add(server_set("a", "https://spa.vn/*", {"allow-print-page"})));
    // The deny set covers a narrower path than the allow set, so only addresses under /in/ see
    // both.
    auto deny = server_set("d", "https://spa.vn/in/*", {"deny-print-page"});
    deny.local = false;
    ASSERT_TRUE(authority.add(deny));
    // Both sets match here and the deny wins.
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", "https://spa.vn/in/x"), Verdict::refused);
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", "https://spa.vn/backoffice"), Verdict::allowed);
    // The deny set has local false, so the local page keeps the static allow.
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", kIndex), Verdict::allowed);

    // With no remote URLs and local left at its default, this set still applies on the local
    // pages, but only to windows matching "in-*".
    CapabilitySet local_deny;
    local_deny.identifier = "khong-in";
    local_deny.windows = {"in-*"};
    local_deny.permissions = {"deny-print-page"};
    ASSERT_TRUE(authority.add(local_deny));
    EXPECT_EQ(authority.check("print_page", "in-7", "in-7", kIndex), Verdict::refused);
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", kIndex), Verdict::allowed);
}

TEST(PermissionAuthority, WindowOrWebviewGlobMustMatch) {
    PermissionData data;
    data.commands = {"print_page"};
    PermissionEntry entry;
    entry.command = "print_page";
    entry.windows = {"in-*"};
    entry.webviews = {"chinh"};
    data.static_allowed = {entry};
    const PermissionAuthority authority(std::move(data));
    // Window "in-12" matches "in-*" although webview "x" matches nothing; the next case is the
    // reverse; the third matches neither.
    EXPECT_EQ(authority.check("print_page", "in-12", "x", kIndex), Verdict::allowed);
    EXPECT_EQ(authority.check("print_page", "x", "chinh", kIndex), Verdict::allowed);
    EXPECT_EQ(authority.check("print_page", "cai-dat", "cai-dat", kIndex), Verdict::refused);
}

TEST(PermissionAuthority, RefusedSetsChangeNothing) {
    PermissionAuthority authority(two_commands());
    const std::string_view page = "https://spa.vn/";

    // One known and one unknown permission: the whole set is refused, the error names the unknown
    // one, and the known one is not applied either.
    auto unknown = server_set("x", "https://spa.vn/*", {"allow-print-page", "allow-print-pages"});
    const auto refused = authority.add(unknown);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("allow-print-pages"), std::string::npos);
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", page), Verdict::refused);

    // Identifiers must be "allow-" or "deny-" followed by the command with underscores turned into
    // hyphens, so an underscore, a missing prefix, a bare prefix or an unknown command is refused.
    for (std::string_view name : {"allow-print_page", "print_page", "allow-", "allow-plugin"}) {
        EXPECT_FALSE(authority.add(server_set("y", "https://spa.vn/*", {std::string(name)}))) << name;
    }
    // Refused patterns: no scheme, an unparseable port, userinfo, a query inside the host part, an
    // unknown scheme, and no host.
    for (std::string_view pattern : {"spa.vn/*", "https://*:x/*", "https://user@spa.vn/*",
                                     "https://spa.vn?q/*", "foo://spa/*", "https:///x"}) {
        EXPECT_FALSE(authority.add(server_set("z", std::string(pattern), {"allow-print-page"}))) << pattern;
    }
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", page), Verdict::refused);

    // A second set under an existing identifier is refused, and its pattern does not take effect.
    ASSERT_TRUE(authority.add(server_set("may-chu-spa-1", "https://spa.vn/*", {"allow-print-page"})));
    const auto repeated =
        authority.add(server_set("may-chu-spa-1", "https://other.vn/*", {"allow-print-page"}));
    EXPECT_FALSE(repeated);
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", "https://other.vn/"), Verdict::refused);
}

// Four threads add and check at once; wrong counts every failed add and every unexpected verdict,
// so it stays zero only if no thread's set is lost or refused.
TEST(PermissionAuthority, AddAndCheckFromManyThreads) {
    PermissionAuthority authority(two_commands());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Identifier and origin are unique per thread and iteration, so no add meets a
                // duplicate identifier.
                const auto id = std::to_string(t) + "-" + std::to_string(i);
                const auto origin = "https://s" + id + ".vn";
                if (!authority.add(server_set(id, origin + "/*", {"allow-print-page"}))) ++wrong;
                if (authority.check("print_page", "chinh", "chinh", origin + "/a") != Verdict::allowed) ++wrong;
                // The sets grant only print_page, so save_settings must stay refused on every
                // remote origin.
                if (authority.check("save_settings", "chinh", "chinh", origin + "/a") != Verdict::refused) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(RefusalTexts, AreTheShellsOwn) {
    // The exact texts check's callers would return for a refused or unknown command.
    EXPECT_EQ(not_allowed_text("connect_server"), "Command connect_server not allowed by ACL");
    EXPECT_EQ(not_found_text("Print_page"), "Command Print_page not found");
}

TEST(GlobMatch, Table) {
    struct Case {
        std::string_view pattern, text;
        bool match;
    };
    // '*' matches any run including an empty one, '?' exactly one character, and anything else
    // itself, so "*x" also matches a literal star; an empty pattern matches only empty text. The
    // case with many stars against a long run of 'a' with no 'b' must come out false.
    const Case cases[] = {
        {"*", "", true},          {"*", "chinh", true},       {"chinh", "chinh", true},
        {"chinh", "chin", false}, {"chinh", "chinhx", false}, {"in-*", "in-7", true},
        {"in-*", "in-", true},    {"in-*", "cai-dat", false}, {"in-?", "in-7", true},
        {"in-?", "in-12", false}, {"in-?", "in-", false},     {"*-dat", "cai-dat", true},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},   {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"/*", "/a/b/c", true},   {"/backoffice*", "/backoffice/x", true}, {"", "", true},
        {"", "a", false},         {"**", "x", true},          {"*x", "*x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    }
}

// A server set with one pattern allows print_page to exactly the addresses the pattern matches.
TEST(UrlPatternMatch, Table) {
    struct Case {
        std::string_view pattern, url;
        bool match;
    };
    const Case cases[] = {
        {"https://spa.vn/*", "https://spa.vn/", true},
        {"https://spa.vn/*", "https://spa.vn", true},
        {"https://spa.vn/*", "https://spa.vn/backoffice?x=1#y", true},
        {"https://spa.vn/*", "https://SPA.VN:443/a", true},
        {"https://spa.vn:443/*", "https://spa.vn/a", true},
        {"http://spa.vn:80/*", "http://spa.vn/a", true},
        {"https://spa.vn/*", "http://spa.vn/a", false},
        {"https://spa.vn/*", "https://spa.vn:444/a", false},
        {"http://192.168.1.5:8080/*", "http://192.168.1.5:8080/backoffice", true},
        {"http://192.168.1.5:8080/*", "http://192.168.1.5/backoffice", false},
        {"https://spa.vn/backoffice/*", "https://spa.vn/backoffice/x", true},
        {"https://spa.vn/backoffice/*", "https://spa.vn/khac", false},
        {"https://spa.vn", "https://spa.vn/", true},
        {"https://spa.vn", "https://spa.vn/a", false},
        {"https://xn--sp-nia.vn/*", "https://spá.vn/a", true},
        {"https://spa.vn/*", "https://user:pw@spa.vn/a", true},
        {"https://spa.vn/*", "orvane://localhost/index.html", false},
        {"orvane://localhost/*", "orvane://localhost/index.html", false},
        {"https://spa.vn/*", "not a url", false},
    };
    for (const auto& c : cases) {
        // Nothing else allows the command, not even to the local pages.
        PermissionAuthority authority(PermissionData{{"print_page"}, {}});
        CapabilitySet set = server_set("may-chu", std::string(c.pattern), {"allow-print-page"});
        set.local = false;
        // A set that add() refuses counts as no match, so patterns the authority rejects read as
        // false in the table.
        const bool added = authority.add(set).ok();
        const bool allowed =
            added && authority.check("print_page", "in-1", "in-1", c.url) == Verdict::allowed;
        EXPECT_EQ(allowed, c.match) << c.pattern << " ~ " << c.url;
    }
}

}  // namespace
}  // namespace orvane::shell
