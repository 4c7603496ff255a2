#pragma once
// Whether this computer draws with a graphics processor or only in software.

#include <filesystem>
#include <optional>

namespace orvane::os {

// True when a graphics processor with a working driver can draw for this user. False on a
// machine whose GL would be rendered in software by the CPU: no GPU driver loaded (a plain
// frame buffer, a virtual machine without 3D), or software rendering forced by the user.
bool has_graphics_processor();

// The same question asked of a device-class folder laid out as /sys/class/drm, for tests.
bool has_graphics_processor(const std::filesystem::path& drm_class);

// The driver file that EGL opens to draw in software (Mesa's), as installed where the program was
// built to find it; none when it is missing.
std::optional<std::filesystem::path> software_gl_driver();

// The same question for a driver installed at `installed`, for tests.
std::optional<std::filesystem::path> software_gl_driver(const std::filesystem::path& installed);

}  // namespace orvane::os
