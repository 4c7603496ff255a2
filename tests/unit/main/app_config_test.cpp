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
    pages.script_hashes = {"'sha256-abc='"};
    return pages;
}

TEST(CommandNames, TwentyFiveUniqueAndSixteenForTheServer) {
    const std::set<std::string_view> all(kCommandNames.begin(), kCommandNames.end());
    EXPECT_EQ(all.size(), 25u);
    const std::set<std::string_view> server(kServerPermissionCommands.begin(),
                                            kServerPermissionCommands.end());
    EXPECT_EQ(server.size(), 16u);
    for (auto command : server) EXPECT_TRUE(all.contains(command)) << command;
    for (auto local_only : {"connect_server", "read_settings", "save_settings", "test_print",
                            "offline_read_data", "offline_create_order", "offline_retry",
                            "offline_print", "offline_check_connection"}) {
        EXPECT_FALSE(server.contains(local_only)) << local_only;
    }
    EXPECT_EQ(permission_name("offline_mark_sent", true), "allow-offline-mark-sent");
    EXPECT_EQ(permission_name("offline_mark_sent", false), "deny-offline-mark-sent");
}

TEST(ApplicationConfiguration, IdentityAndFixedSettings) {
    const auto config = build_application_context(one_page(), kPng);
    EXPECT_EQ(config.product_name, "Orvane");
    EXPECT_EQ(config.product_version, "1.1.0");
    EXPECT_EQ(config.parsed_version.major, 1u);
    EXPECT_EQ(config.parsed_version.minor, 1u);
    EXPECT_EQ(config.parsed_version.patch, 0u);
    EXPECT_EQ(config.bundle_identifier, "com.kelvaro.orvane.desktop");
    ASSERT_TRUE(config.default_window_icon);
    EXPECT_EQ(*config.default_window_icon, kPng);
    EXPECT_EQ(config.embedded_pages.pages.size(), 1u);
}

TEST(ApplicationConfiguration, IconThatIsNotPngIsAbsent) {
    for (const auto& icon : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'G', 'I', 'F', '8'},
                             std::vector<std::uint8_t>(kPng.begin(), kPng.begin() + 8)}) {
        EXPECT_FALSE(build_application_context({}, icon).default_window_icon);
        EXPECT_TRUE(shell_config(build_application_context({}, icon)).default_window_icon_png.empty());
    }
}

TEST(ApplicationConfiguration, ManifestHasAllowAndDenyForEachCommand) {
    const auto config = build_application_context({}, {});
    ASSERT_EQ(config.permission_manifest.size(), 50u);
    std::set<std::string> names;
    for (const auto& permission : config.permission_manifest) {
        names.insert(permission.name);
        EXPECT_EQ(permission.name, permission_name(permission.command, permission.allow));
    }
    EXPECT_EQ(names.size(), 50u);
    for (auto command : kCommandNames) {
        EXPECT_TRUE(names.contains(permission_name(command, true))) << command;
        EXPECT_TRUE(names.contains(permission_name(command, false))) << command;
    }
    EXPECT_TRUE(names.contains("allow-offline-check-connection"));
    EXPECT_TRUE(names.contains("deny-reload-main-window"));
}

TEST(ApplicationConfiguration, StaticSetIsTheTwentyFiveCommandsLocalInEveryWindow) {
    const auto config = build_application_context({}, {});
    ASSERT_EQ(config.static_permission_set.size(), 25u);
    std::set<std::string> commands;
    for (const auto& entry : config.static_permission_set) {
        commands.insert(entry.command);
        EXPECT_TRUE(entry.local) << entry.command;
        EXPECT_TRUE(entry.remote_urls.empty()) << entry.command;
        EXPECT_EQ(entry.windows, std::vector<std::string>{"*"}) << entry.command;
        EXPECT_TRUE(entry.webviews.empty()) << entry.command;
    }
    EXPECT_EQ(commands, std::set<std::string>(kCommandNames.begin(), kCommandNames.end()));
}

TEST(ApplicationConfiguration, ShellConfigCarriesIdentityPagesAndPermissions) {
    const auto shell = shell_config(build_application_context(one_page(), kPng));
    EXPECT_EQ(shell.product_name, "Orvane");
    EXPECT_EQ(shell.product_version, "1.1.0");
    EXPECT_EQ(shell.bundle_identifier, "com.kelvaro.orvane.desktop");
    ASSERT_EQ(shell.pages.pages.size(), 1u);
    EXPECT_EQ(shell.pages.pages[0].path, "/index.html");
    EXPECT_EQ(shell.pages.script_hashes, std::vector<std::string>{"'sha256-abc='"});
    EXPECT_EQ(shell.permissions.commands.size(), 25u);
    EXPECT_EQ(shell.permissions.static_allowed.size(), 25u);
    EXPECT_EQ(shell.default_window_icon_png, kPng);
}

// The program's own permission data in the shell's authority, as the running program checks calls.
class ProgramPermissions : public ::testing::Test {
protected:
    ProgramPermissions() : authority(shell_config(build_application_context({}, {})).permissions) {}

    Result<void> grant(const std::string& identifier, const std::string& origin) {
        shell::CapabilitySet set;
        set.identifier = identifier;
        set.remote_urls = {origin + "/*"};
        set.windows = {"*"};
        set.webviews = {"*"};
        for (auto command : kServerPermissionCommands) {
            set.permissions.push_back(permission_name(command, true));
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

}  // namespace
}  // namespace orvane
