#include "main/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "main/commands.h"
#include "shell/permissions.h"

namespace orvane {
namespace {

const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};

shell::EmbeddedPages one_page() {
    shell::EmbeddedPages pages;
    pages.pages.push_back({"/index.html", {1, 2, 3}});
    return pages;
}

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

TEST(CommandNames, TheManifestsCommandsAndTheirPermissionNames) {
    std::set<std::string_view> expected;
    for (const auto& row : kManifest) {
        expected.insert(row.command);
        EXPECT_EQ(shell::permission_name(row.command, true), row.allow);
        EXPECT_EQ(shell::permission_name(row.command, false), row.deny);
    }
    EXPECT_EQ(std::set<std::string_view>(kCommandNames.begin(), kCommandNames.end()), expected);
    EXPECT_EQ(kCommandNames.size(), 25u);

    // The server's sixteen (their names: grants_test) leave these to the local pages.
    const std::set<std::string_view> server(kServerPermissionCommands.begin(),
                                            kServerPermissionCommands.end());
    EXPECT_EQ(server.size(), 16u);
    for (auto local_only : {"connect_server", "read_settings", "save_settings", "test_print",
                            "offline_read_data", "offline_create_order", "offline_retry",
                            "offline_print", "offline_check_connection"}) {
        EXPECT_FALSE(server.contains(local_only)) << local_only;
        EXPECT_TRUE(expected.contains(local_only)) << local_only;
    }
}

TEST(ApplicationConfiguration, IdentityAndFixedSettings) {
    const auto config = build_application_configuration(one_page(), kPng);
    EXPECT_EQ(config.bundle_identifier, "com.kelvaro.orvane.desktop");
    ASSERT_TRUE(config.default_window_icon);
    EXPECT_EQ(*config.default_window_icon, kPng);
    EXPECT_EQ(config.embedded_pages.pages.size(), 1u);
}

TEST(ApplicationConfiguration, IconThatIsNotPngIsAbsent) {
    for (const auto& icon : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'G', 'I', 'F', '8'},
                             std::vector<std::uint8_t>(kPng.begin(), kPng.begin() + 8)}) {
        EXPECT_FALSE(build_application_configuration({}, icon).default_window_icon);
        EXPECT_TRUE(shell_config(build_application_configuration({}, icon)).default_window_icon_png.empty());
    }
}

TEST(ApplicationConfiguration, StaticSetIsTheTwentyFiveCommandsLocalInEveryWindow) {
    const auto config = build_application_configuration({}, {});
    ASSERT_EQ(config.static_permission_set.size(), 25u);
    std::set<std::string_view> commands;
    for (const auto& entry : config.static_permission_set) {
        commands.insert(entry.command);
        EXPECT_TRUE(entry.local) << entry.command;
        EXPECT_TRUE(entry.remote_urls.empty()) << entry.command;
        EXPECT_EQ(entry.windows, std::vector<std::string>{"*"}) << entry.command;
        EXPECT_TRUE(entry.webviews.empty()) << entry.command;
    }
    std::set<std::string_view> expected;
    for (const auto& row : kManifest) expected.insert(row.command);
    EXPECT_EQ(commands, expected);
}

TEST(ApplicationConfiguration, ShellConfigCarriesIdentityPagesAndPermissions) {
    const auto shell = shell_config(build_application_configuration(one_page(), kPng));
    EXPECT_EQ(shell.bundle_identifier, "com.kelvaro.orvane.desktop");
    ASSERT_EQ(shell.pages.pages.size(), 1u);
    EXPECT_EQ(shell.pages.pages[0].path, "/index.html");
    EXPECT_EQ(shell.permissions.commands.size(), 25u);
    EXPECT_EQ(shell.permissions.static_allowed.size(), 25u);
    EXPECT_EQ(shell.default_window_icon_png, kPng);
}

// The program's own permission data in the shell's authority, as the running program checks calls.
class ProgramPermissions : public ::testing::Test {
protected:
    ProgramPermissions() : authority(shell_config(build_application_configuration({}, {})).permissions) {}

    Result<void> grant(const std::string& identifier, const std::string& origin) {
        shell::CapabilitySet set;
        set.identifier = identifier;
        set.remote_urls = {origin + "/*"};
        set.windows = {"*"};
        set.webviews = {"*"};
        for (auto command : kServerPermissionCommands) {
            set.permissions.push_back(shell::permission_name(command, true));
        }
        return authority.add(set);
    }

    static bool for_server(std::string_view command) {
        return std::find(kServerPermissionCommands.begin(), kServerPermissionCommands.end(),
                         command) != kServerPermissionCommands.end();
    }

    shell::PermissionAuthority authority;
};

TEST_F(ProgramPermissions, LocalPagesMayCallEveryCommandInEveryWindow) {
    for (auto window : {"chinh", "cai-dat", "in-7", "in-1234"}) {
        for (auto page : {"orvane://localhost/index.html", "orvane://localhost/index.html#cai-dat",
                          "orvane://localhost/mat-mang.html?in=don&ma=5"}) {
            for (auto command : kCommandNames) {
                EXPECT_EQ(authority.check(command, window, window, page), shell::Verdict::allowed)
                    << command << " in " << window << " from " << page;
            }
        }
    }
}

TEST_F(ProgramPermissions, ServerGetsSixteenCommandsOnceGranted) {
    const std::string page = "https://spa.vn/backoffice";
    for (auto command : kCommandNames) {
        EXPECT_EQ(authority.check(command, "chinh", "chinh", page), shell::Verdict::refused) << command;
    }
    ASSERT_TRUE(grant("may-chu-spa-1", "https://spa.vn"));
    for (auto window : {"chinh", "cai-dat", "in-3"}) {
        for (auto command : kCommandNames) {
            EXPECT_EQ(authority.check(command, window, window, page),
                      for_server(command) ? shell::Verdict::allowed : shell::Verdict::refused)
                << command << " in " << window;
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
    ASSERT_TRUE(grant("may-chu-spa-2", "https://other.vn"));
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", "https://other.vn/x"), shell::Verdict::allowed);
    EXPECT_EQ(authority.check("print_page", "chinh", "chinh", page), shell::Verdict::allowed);
}

TEST_F(ProgramPermissions, EveryManifestNameIsKnownAndADenyNameDenies) {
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
    for (auto name : {"allow-print_page", "allow-", "print-page", "cho-phep-print-page"}) {
        unknown.permissions = {name};
        EXPECT_FALSE(authority.add(unknown)) << name;
    }
}

}  // namespace
}  // namespace orvane
