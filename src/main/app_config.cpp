/*
 * Builds the compiled-in configuration, then turns it into what the shell is built with.
 * build_application_configuration fills an ApplicationConfiguration from the pages, the icon bytes
 * and the command list. shell_config then moves each field into a shell::ShellConfig, so the
 * configuration is used up rather than shared.
 */
#include "main/app_config.h"

#include <algorithm>

#include "base/product.h"

namespace orvane {

namespace {

bool looks_like_png(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Needs more bytes than the signature itself, then compares the first bytes with it; a shorter
    // or empty vector is refused.
    return bytes.size() > sizeof kSignature &&
           std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

}  // namespace

ApplicationConfiguration build_application_configuration(shell::EmbeddedPages pages,
                                                         std::vector<std::uint8_t> icon_png,
                                                         const CommandNames& commands) {
    ApplicationConfiguration config;
    config.bundle_identifier = kBundleIdentifier;
    // Any other bytes leave the icon absent instead of failing the build.
    if (looks_like_png(icon_png)) config.default_window_icon = std::move(icon_png);

    // Only the program's commands: our shell offers pages no window, path or menu operations of
    // its own, so the local pages need nothing beyond OrvaneDesktop.
    for (const CommandName& command : commands) {
        // Each command is both listed and allowed for local pages in any window, so both lists
        // gain exactly one entry per command.
        config.commands.emplace_back(command.name);
        shell::PermissionEntry entry;
        entry.command = command.name;
        entry.local = true;
        entry.windows = {"*"};
        config.static_permission_set.push_back(std::move(entry));
    }

    config.embedded_pages = std::move(pages);
    return config;
}

shell::ShellConfig shell_config(ApplicationConfiguration config) {
    shell::ShellConfig shell;
    shell.bundle_identifier = std::move(config.bundle_identifier);
    shell.pages = std::move(config.embedded_pages);
    shell.permissions.commands = std::move(config.commands);
    shell.permissions.static_allowed = std::move(config.static_permission_set);
    // The shell's icon field is left untouched when no PNG was accepted.
    if (config.default_window_icon) {
        shell.default_window_icon_png = std::move(*config.default_window_icon);
    }
    return shell;
}

}  // namespace orvane
