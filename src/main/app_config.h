#pragma once
// The compiled-in application configuration: identity, the window icon, the static permission
// set and the embedded pages. The local pages are served exactly as
// embedded (no content security policy, no added headers), windows are made by the setup hook,
// and the package's names live in base/product.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/commands.h"
#include "shell/shell.h"

namespace orvane {

struct ApplicationConfiguration {
    std::string bundle_identifier;
    std::vector<std::string> commands;  // every command of the program
    std::optional<std::vector<std::uint8_t>> default_window_icon;  // PNG; none when unreadable
    std::vector<shell::PermissionEntry> static_permission_set;
    shell::EmbeddedPages embedded_pages;
};

// Cannot fail: an icon that is not PNG data leaves `default_window_icon` absent. `commands` is
// the command table's list.
ApplicationConfiguration build_application_configuration(shell::EmbeddedPages pages,
                                                         std::vector<std::uint8_t> icon_png,
                                                         const CommandNames& commands);

// What the shell is built with; takes the pages and the icon along.
shell::ShellConfig shell_config(ApplicationConfiguration config);

}  // namespace orvane
