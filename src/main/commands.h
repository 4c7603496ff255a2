#pragma once
// The program's 25 commands, and those a granted server may call.

#include <array>
#include <string_view>

namespace orvane {

inline constexpr std::array<std::string_view, 25> kCommandNames = {
    "connect_server",       "desktop_information",      "install_update",
    "list_printers",        "offline_banner_ack",       "offline_check_connection",
    "offline_clear",        "offline_create_order",     "offline_mark_failed",
    "offline_mark_sent",    "offline_open",             "offline_pending",
    "offline_print",        "offline_read_data",        "offline_retry",
    "offline_save_data",    "offline_status",           "open_external",
    "open_settings",        "pending_update",           "print_page",
    "read_settings",        "reload_main_window",       "save_settings",
    "test_print",
};

// What a granted server origin may call; the other nine stay with the local pages.
inline constexpr std::array<std::string_view, 16> kServerPermissionCommands = {
    "desktop_information", "open_settings",      "open_external",     "list_printers",
    "print_page",          "pending_update",     "install_update",    "reload_main_window",
    "offline_status",      "offline_save_data",  "offline_pending",   "offline_mark_sent",
    "offline_mark_failed", "offline_clear",      "offline_open",      "offline_banner_ack",
};

}  // namespace orvane
