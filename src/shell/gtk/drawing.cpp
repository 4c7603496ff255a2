#include "shell/gtk/drawing.h"

#include <atomic>

#include "os/engine_environment.h"
#include "os/graphics.h"

namespace orvane::shell::gtk {
namespace {

std::atomic<bool> software_only{false};

}  // namespace

void choose_drawing() {
    software_only = !os::has_graphics_processor();
    if (!software_only) return;
    // GTK would otherwise load the software GL driver while it opens the display, only to learn
    // what it can draw with: the windows hold nothing but web views, drawn without it here.
    // The engine, told for the whole process rather than view by view, skips the same probe
    // while it builds its web context. A choice of the user's own stays.
    os::set_for_engine("GDK_GL", "disable");
    os::set_for_engine("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
    // With no EGL vendor this process skips the engine's check of what it could share with the
    // web process by GL, which loads the software driver and LLVM (about 10 MiB and 30 ms before
    // the first page) only to draw nothing with them. The web process cannot start without EGL:
    // its part of this program takes the variable back before the engine opens a display.
    os::set_here_only("__EGL_VENDOR_LIBRARY_FILENAMES", "");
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

std::string gl_driver_to_open_first() {
    if (!software_only) return {};
    const auto driver = os::software_gl_driver();
    return driver ? driver->string() : std::string();
}

}  // namespace orvane::shell::gtk
