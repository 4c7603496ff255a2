#pragma once
// Whether this computer draws with a graphics processor or only in software.

#include <filesystem>

namespace orvane::os {

// True when a graphics processor with a working driver can draw for this user. False on a
// machine whose GL would be rendered in software by the CPU: no GPU driver loaded (a plain
// frame buffer, a virtual machine without 3D), or software rendering forced by the user.
bool has_graphics_processor();

// The same question asked of a device-class folder laid out as /sys/class/drm, for tests.
bool has_graphics_processor(const std::filesystem::path& drm_class);

}  // namespace orvane::os
