#include "shell/gtk/drawing.h"

#include <atomic>

#include "os/graphics.h"

namespace orvane::shell::gtk {
namespace {

std::atomic<bool> software_only{false};

}  // namespace

void choose_drawing() {
    software_only = !os::has_graphics_processor();
    // GTK would otherwise load the software GL driver while it opens the display, only to learn
    // what it can draw with: the windows hold nothing but web views, drawn without it here.
    // A choice of the user's own stays.
    if (software_only) g_setenv("GDK_GL", "disable", FALSE);
}

void apply_drawing(WebKitSettings* settings) {
    // Accelerated compositing drawn by a software GL (Xvfb, no GPU driver) costs the web process
    // about 100 MiB and is no faster than drawing straight to memory. With a real GPU the
    // engine's own choice stays.
    if (software_only) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

}  // namespace orvane::shell::gtk
