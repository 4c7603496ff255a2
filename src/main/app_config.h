#pragma once
// The compiled-in application configuration: identity, package information, the shell's security
// settings, the permission manifest, the static permission set and the embedded pages.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/semver.h"
#include "shell/shell.h"

namespace orvane {

struct PackageInformation {
    std::string product_name;
    semver::Version version;
    std::string author;
    std::string description;
    std::string name;
};

// What the shell does for the local pages. All fixed: they are served exactly as embedded.
struct SecuritySettings {
    std::optional<std::string> content_security_policy;  // none: no header, no nonces
    bool freeze_prototype = false;
    std::vector<std::pair<std::string, std::string>> extra_headers;
    bool file_serving_scheme = false;
    bool isolation_frame = false;
    bool global_script_library = false;
    bool tray_icon = false;
    bool menu = false;
    bool shell_updater = false;
};

// A window declared in the configuration; the program declares none (the setup hook makes them).
struct DeclaredWindow {
    std::string label;
    std::string url;
};

struct PermissionDefinition {
    std::string name;     // "allow-print-page"
    std::string command;  // "print_page"
    bool allow = true;
};

struct ApplicationConfiguration {
    std::string product_name;
    std::string product_version;
    semver::Version parsed_version;
    std::string bundle_identifier;
    PackageInformation package;
    std::string frontend_directory;
    std::vector<std::string> bundle_icons;
    std::optional<std::vector<std::uint8_t>> default_window_icon;  // PNG; none when unreadable
    std::vector<DeclaredWindow> declared_windows;
    SecuritySettings security_settings;
    std::vector<PermissionDefinition> permission_manifest;    // 50: allow- and deny- per command
    std::vector<shell::PermissionEntry> static_permission_set;
    shell::EmbeddedPages embedded_pages;
};

// Cannot fail: an icon that is not PNG data leaves `default_window_icon` absent.
ApplicationConfiguration build_application_context(shell::EmbeddedPages pages,
                                                   std::vector<std::uint8_t> icon_png);

// What the shell is built with; takes the pages and the icon along.
shell::ShellConfig shell_config(ApplicationConfiguration config);

}  // namespace orvane
