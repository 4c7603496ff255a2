// The dispatcher's table is the program's one list of commands, handed down at start: the
// permission data, the grants to a server and the bridge script follow it.
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "bridge/bridge_script.h"
#include "fake_shell.h"
#include "main/app_config.h"
#include "main/app_state.h"
#include "main/grants.h"
#include "shell/permissions.h"

namespace orvane::testing {
namespace {

// One manifest row: a command and the names of its allow and deny permissions, as views of string
// literals that live for the whole run.
struct CommandPermissions {
    std::string_view command, allow, deny;
};

// The program's commands and the names of their permissions, as written out for the manifest.
const CommandPermissions kManifest[] = {
    {"connect_server", "allow-connect-server", "deny-connect-server"},
    {"desktop_information", "allow-desktop-information", "deny-desktop-information"},
    {"install_update", "allow-install-update", "deny-install-update"},
    {"list_printers", "allow-list-printers", "deny-list-printers"},
    {"offline_banner_ack", "allow-offline-banner-ack", "deny-offline-banner-ack"},
    {"offline_check_connection", "allow-offline-check-connection", "deny-offline-check-connection"},
    {"offline_clear", "allow-offline-clear", "deny-offline-clear"},
    {"offline_create_order", "allow-offline-create-order", "deny-offline-create-order"},
    {"offline_mark_failed", "allow-offline-mark-failed", "deny-offline-mark-failed"},
    {"offline_mark_sent", "allow-offline-mark-sent", "deny-offline-mark-sent"},
    {"offline_open", "allow-offline-open", "deny-offline-open"},
    {"offline_pending", "allow-offline-pending", "deny-offline-pending"},
    {"offline_print", "allow-offline-print", "deny-offline-print"},
    {"offline_read_data", "allow-offline-read-data", "deny-offline-read-data"},
    {"offline_retry", "allow-offline-retry", "deny-offline-retry"},
    {"offline_save_data", "allow-offline-save-data", "deny-offline-save-data"},
    {"offline_status", "allow-offline-status", "deny-offline-status"},
    {"open_external", "allow-open-external", "deny-open-external"},
    {"open_settings", "allow-open-settings", "deny-open-settings"},
    {"pending_update", "allow-pending-update", "deny-pending-update"},
    {"print_page", "allow-print-page", "deny-print-page"},
    {"read_settings", "allow-read-settings", "deny-read-settings"},
    {"reload_main_window", "allow-reload-main-window", "deny-reload-main-window"},
    {"save_settings", "allow-save-settings", "deny-save-settings"},
    {"test_print", "allow-test-print", "deny-test-print"},
};

// The table's commands are those of the manifest, each once; a granted server's are sixteen of
// them, and these stay with the program's own pages.
TEST(CommandRegistry, TheManifestsCommandsAndTheirPermissionNames) {
    // The manifest's commands are gathered for the comparison below. Each row also checks that
    // permission_name derives both names from the command: for example "offline_mark_sent" gives
    // "allow-offline-mark-sent" when true and "deny-offline-mark-sent" when false.
    std::set<std::string_view> expected;
    for (const auto& row : kManifest) {
        expected.insert(row.command);
        EXPECT_EQ(shell::permission_name(row.command, true), row.allow);
        EXPECT_EQ(shell::permission_name(row.command, false), row.deny);
    }
    std::set<std::string_view> all;
    std::set<std::string_view> server;
    for (const auto& command : bridge::command_names()) {
        // insert's second member is false when the name is already in the set, so a command listed
        // twice in the table fails here with its name.
        EXPECT_TRUE(all.insert(command.name).second) << "twice: " << command.name;
        if (command.server) server.insert(command.name);
    }
    // Set equality holds in both directions: no command may be in the table without a manifest
    // row, and no row may lack a command. The count of 25 then means adding a command needs both
    // the table and kManifest to change.
    EXPECT_EQ(all, expected);
    EXPECT_EQ(all.size(), 25u);
    // Of the 25, the nine names listed below are not server commands, and 25 minus 9 leaves these
    // 16.
    EXPECT_EQ(server.size(), 16u);
    for (auto local_only : {"connect_server", "read_settings", "save_settings", "test_print",
                            "offline_read_data", "offline_create_order", "offline_retry",
                            "offline_print", "offline_check_connection"}) {
        // Each of these names must be in the table and outside the server set, so a server grant
        // can never reach it.
        EXPECT_FALSE(server.contains(local_only)) << local_only;
        EXPECT_TRUE(all.contains(local_only)) << local_only;
    }
}

// What the permission data allows and what the bridge script calls are the table's commands,
// and every one of them is somewhere.
TEST(CommandRegistry, PermissionDataAndBridgeScriptFollowTheTable) {
    std::set<std::string> all;
    // Names are kept as std::string so this set compares directly with the sets built from the
    // configuration and the script.
    for (const auto& command : bridge::command_names()) all.emplace(command.name);

    // Only the command list is passed in, so the permission data checked below must come from the
    // table alone.
    const auto config = shell_config(build_application_configuration({}, {}, bridge::command_names()));
    // The shell must know every command in the table and no other.
    EXPECT_EQ(std::set<std::string>(config.permissions.commands.begin(), config.permissions.commands.end()),
              all);
    std::set<std::string> static_set;
    for (const auto& entry : config.permissions.static_allowed) static_set.insert(entry.command);
    // Each command needs an entry in the static set. Because this is a set, the check is about
    // coverage and not about how many entries exist.
    EXPECT_EQ(static_set, all);

    // The script names each command in command('…') or invoke('…', …).
    const std::string script = bridge::bridge_script();
    std::set<std::string> in_script;
    for (const std::string opening : {"command('", "invoke('"}) {
        // The next search starts one past the current match, so every occurrence of the opening is
        // visited once.
        for (auto at = script.find(opening); at != std::string::npos; at = script.find(opening, at + 1)) {
            const auto start = at + opening.size();
            // The name runs from just after the opening up to the next single quote.
            const auto end = script.find('\'', start);
            const std::string name = script.substr(start, end - start);
            // Only non-empty names made of lower-case letters and underscores count. An empty name
            // from command('') or text that is not a plain name is skipped, not reported.
            if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos)
                in_script.insert(name);
        }
    }
    // The script may call nothing outside the table, and every command in the table must be called
    // from it somewhere.
    EXPECT_EQ(in_script, all);
}

// The set the program grants a server, from the list the table handed down.
shell::CapabilitySet granted_set(const std::string& origin) {
    FakeApp app;
    auto state = std::make_shared<ApplicationState>();
    // grant_server_capability builds the set from the command list in the managed state, so the
    // list must be stored before the state is managed and the grant is made.
    state->commands = bridge::command_names();
    app.manage(state);
    grant_server_capability(app, origin);
    // One grant yields exactly one capability set. If none was recorded, an empty set is returned
    // so the caller's checks fail instead of front() being called on an empty vector.
    EXPECT_EQ(app.capabilities.size(), 1u);
    return app.capabilities.empty() ? shell::CapabilitySet{} : app.capabilities.front();
}

TEST(CommandRegistry, AGrantedServerMayCallItsSixteen) {
    // A server gets only the allow names of the server commands. None of the nine local-only
    // commands is here, and no deny name is either.
    const auto granted = granted_set("https://spa.example").permissions;
    EXPECT_EQ(std::set<std::string>(granted.begin(), granted.end()),
              (std::set<std::string>{
                  "allow-desktop-information", "allow-open-settings",       "allow-open-external",
                  "allow-list-printers",       "allow-print-page",          "allow-pending-update",
                  "allow-install-update",      "allow-reload-main-window",  "allow-offline-status",
                  "allow-offline-save-data",   "allow-offline-pending",     "allow-offline-mark-sent",
                  "allow-offline-mark-failed", "allow-offline-clear",       "allow-offline-open",
                  "allow-offline-banner-ack",
              }));
    // The set comparison would hide a repeated name; the size check catches it.
    EXPECT_EQ(granted.size(), 16u);
}

// The program's own permission data in the shell's authority, as the running program checks calls.
class ProgramPermissions : public ::testing::Test {
protected:
    // The authority is built from the same configuration the program builds, so these checks match
    // what the running program decides.
    ProgramPermissions()
        : authority(shell_config(build_application_configuration({}, {}, commands)).permissions) {}

    // The identifier replaces the one granted_set chose, so tests can repeat or vary it. The
    // result of add is returned as it is.
    Result<void> grant(const std::string& identifier, const std::string& origin) {
        auto set = granted_set(origin);
        set.identifier = identifier;
        return authority.add(set);
    }

    // This must stay declared above authority. Members initialize in declaration order, and the
    // constructor's initializer for authority reads commands.
    const CommandNames commands = bridge::command_names();
    shell::PermissionAuthority authority;
};

// 4 windows, 3 local pages and 25 commands make 300 checks. The fragment and query in the page
// address do not change the verdict.
TEST_F(ProgramPermissions, LocalPagesMayCallEveryCommandInEveryWindow) {
    for (auto window : {"chinh", "cai-dat", "in-7", "in-1234"}) {
        for (auto page : {"orvane://localhost/index.html", "orvane://localhost/index.html#cai-dat",
                          "orvane://localhost/mat-mang.html?in=don&ma=5"}) {
            for (const auto& command : commands) {
                EXPECT_EQ(authority.check(command.name, window, window, page), shell::Verdict::allowed)
                    << command.name << " in " << window << " from " << page;
            }
        }
    }
}

TEST_F(ProgramPermissions, ServerGetsSixteenCommandsOnceGranted) {
    const std::string page = "https://spa.vn/backoffice";
    for (const auto& command : commands) {
        // Before any grant, a server page is refused every command, the server ones included.
        EXPECT_EQ(authority.check(command.name, "chinh", "chinh", page), shell::Verdict::refused) << command.name;
    }
    ASSERT_TRUE(grant("may-chu-spa-1", "https://spa.vn"));
    for (auto window : {"chinh", "cai-dat", "in-3"}) {
        for (const auto& command : commands) {
            // After the grant, command.server alone decides the verdict in each window checked
            // here.
            EXPECT_EQ(authority.check(command.name, window, window, page),
                      command.server ? shell::Verdict::allowed : shell::Verdict::refused)
                << command.name << " in " << window;
        }
    }
    // Other origins stay shut, http://localhost included.
    for (auto other : {"http://spa.vn/backoffice", "https://spa.vn:8443/", "https://evil.vn/",
                       "http://localhost/index.html"}) {
        EXPECT_EQ(authority.check("print_page", "chinh", "chinh", other), shell::Verdict::refused) << other;
    }
    // Granting the set did not narrow the local pages.
    EXPECT_EQ(authority.check("connect_server", "cai-dat", "cai-dat", "orvane://localhost/index.html"),
              shell::Verdict::allowed);
    // A second set under the same identifier is refused; under the next one it is accepted.
    EXPECT_FALSE(grant("may-chu-spa-1", "https://other.vn"));
    // A distinct identifier adds the second origin, and the first origin's grant keeps working
    // beside it.
    ASSERT_TRUE(grant("may-chu-spa-2", "https://other.vn"));
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", "https://other.vn/x"), shell::Verdict::allowed);
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", page), shell::Verdict::allowed);
}

TEST_F(ProgramPermissions, EveryManifestNameIsKnownAndADenyNameDenies) {
    // Each row's set carries both its allow and its deny name for windows matching "in-*". add
    // accepting it proves both names are known.
    for (const auto& row : kManifest) {
        shell::CapabilitySet set;
        set.identifier = "thu-" + std::string(row.command);
        set.windows = {"in-*"};
        set.permissions = {std::string(row.allow), std::string(row.deny)};
        ASSERT_TRUE(authority.add(set)) << row.command;
        // The deny entry wins over the static set in the windows it names, and only there.
        EXPECT_EQ(authority.check(row.command, "in-3", "in-3", "orvane://localhost/index.html"),
                  shell::Verdict::refused) << row.command;
        EXPECT_EQ(authority.check(row.command, "chinh", "chinh", "orvane://localhost/index.html"),
                  shell::Verdict::allowed) << row.command;
    }
    shell::CapabilitySet unknown;
    unknown.identifier = "thu-sai";
    unknown.windows = {"*"};
    // Refused names: an underscore in place of a hyphen, an empty command after the prefix, no
    // prefix at all, and a prefix other than allow- or deny-.
    for (auto name : {"allow-print_page", "allow-", "print-page", "cho-phep-print-page"}) {
        unknown.permissions = {name};
        EXPECT_FALSE(authority.add(unknown)) << name;
    }
}

}  // namespace
}  // namespace orvane::testing
