/*
 * Decides whether a graphics processor can draw by listing the DRM render nodes and checking the
 * kernel driver each is bound to. A single node bound to a driver outside kSoftwareDrivers is
 * enough. The environment override is checked first, so a forced-software session never scans. The
 * software GL driver is reported only if its build-time path is a regular file.
 */
#include "os/graphics.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "os/system_info.h"

namespace orvane::os {
namespace {

// Kernel drivers that offer a render node without a graphics processor behind it.
constexpr std::array<std::string_view, 2> kSoftwareDrivers = {"vgem", "vkms"};

bool forced_to_software() {
    const auto forced = environment_variable("LIBGL_ALWAYS_SOFTWARE");
    // An empty value, "0" or "false" leaves hardware drawing on. Any other value, such as "1",
    // forces software.
    return forced && !forced->empty() && *forced != "0" && *forced != "false";
}

}  // namespace

bool has_graphics_processor(const std::filesystem::path& drm_class) {
    std::error_code error;
    std::filesystem::directory_iterator nodes(drm_class, error);
    // A missing or unreadable folder counts as no graphics processor.
    if (error) return false;
    for (const auto& node : nodes) {
        // Only render nodes draw; card nodes also exist for plain frame buffers.
        if (!node.path().filename().string().starts_with("renderD")) continue;
        // The last component of the link's target is the driver's name, e.g. ".../drivers/vkms"
        // gives "vkms". A node whose link cannot be read is skipped.
        const auto driver = std::filesystem::read_symlink(node.path() / "device" / "driver", error);
        if (error) continue;
        const std::string name = driver.filename().string();
        if (std::find(kSoftwareDrivers.begin(), kSoftwareDrivers.end(), name) ==
            kSoftwareDrivers.end()) {
            return true;
        }
    }
    return false;
}

bool has_graphics_processor() {
    return !forced_to_software() && has_graphics_processor("/sys/class/drm");
}

std::optional<std::filesystem::path> software_gl_driver(const std::filesystem::path& installed) {
    std::error_code error;
    // is_regular_file follows links, so a link to the installed driver file is accepted.
    if (installed.empty() || !std::filesystem::is_regular_file(installed, error))
        return std::nullopt;
    return installed;
}

std::optional<std::filesystem::path> software_gl_driver() {
    return software_gl_driver(ORVANE_SOFTWARE_GL_DRIVER);
}

}  // namespace orvane::os
