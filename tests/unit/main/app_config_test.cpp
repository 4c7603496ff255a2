#include "main/app_config.h"

#include <gtest/gtest.h>

#include <set>

#include "main_fixture.h"

namespace orvane {
namespace {

using testing::kTestCommands;

const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};

shell::EmbeddedPages one_page() {
    shell::EmbeddedPages pages;
    pages.pages.push_back({"/index.html", {1, 2, 3}});
    return pages;
}

TEST(ApplicationConfiguration, IdentityAndFixedSettings) {
    const auto config = build_application_configuration(one_page(), kPng, kTestCommands);
    EXPECT_EQ(config.bundle_identifier, "com.kelvaro.orvane.desktop");
    ASSERT_TRUE(config.default_window_icon);
    EXPECT_EQ(*config.default_window_icon, kPng);
    EXPECT_EQ(config.embedded_pages.pages.size(), 1u);
}

TEST(ApplicationConfiguration, IconThatIsNotPngIsAbsent) {
    for (const auto& icon : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'G', 'I', 'F', '8'},
                             std::vector<std::uint8_t>(kPng.begin(), kPng.begin() + 8)}) {
        EXPECT_FALSE(build_application_configuration({}, icon, kTestCommands).default_window_icon);
        EXPECT_TRUE(shell_config(build_application_configuration({}, icon, kTestCommands)).default_window_icon_png.empty());
    }
}

// Every command the table hands down, the server's too: the program's own pages may call them all.
TEST(ApplicationConfiguration, StaticSetIsTheCommandsLocalInEveryWindow) {
    const auto config = build_application_configuration({}, {}, kTestCommands);
    ASSERT_EQ(config.static_permission_set.size(), kTestCommands.size());
    std::set<std::string_view> commands;
    for (const auto& entry : config.static_permission_set) {
        commands.insert(entry.command);
        EXPECT_TRUE(entry.local) << entry.command;
        EXPECT_TRUE(entry.remote_urls.empty()) << entry.command;
        EXPECT_EQ(entry.windows, std::vector<std::string>{"*"}) << entry.command;
        EXPECT_TRUE(entry.webviews.empty()) << entry.command;
    }
    std::set<std::string_view> expected;
    for (const auto& command : kTestCommands) expected.insert(command.name);
    EXPECT_EQ(commands, expected);
}

TEST(ApplicationConfiguration, ShellConfigCarriesIdentityPagesAndPermissions) {
    const auto shell = shell_config(build_application_configuration(one_page(), kPng, kTestCommands));
    EXPECT_EQ(shell.bundle_identifier, "com.kelvaro.orvane.desktop");
    ASSERT_EQ(shell.pages.pages.size(), 1u);
    EXPECT_EQ(shell.pages.pages[0].path, "/index.html");
    EXPECT_EQ(shell.permissions.commands,
              (std::vector<std::string>{"print_page", "read_settings", "offline_status"}));
    EXPECT_EQ(shell.permissions.static_allowed.size(), kTestCommands.size());
    EXPECT_EQ(shell.default_window_icon_png, kPng);
}

}  // namespace
}  // namespace orvane
