// The engine opens the GL driver for its display right after this part starts. Opened by the
// engine, the driver's and its LLVM's bindings to their own symbols are each looked up through
// every library of the engine first (14 to 23 ms of each start on a machine without a graphics
// processor); opened here with RTLD_DEEPBIND, their own libraries come first. The engine's own
// open then finds it loaded; it stays for the life of the process, as it would.
//
// Deep binding passes over whatever was loaded ahead of the driver's own libraries: a preloaded
// allocator (the driver would free its blocks with the C library's free), a GL interposer, a
// tracing or capture layer. With anything preloaded the driver is left to the engine. So it is
// where the user set any of the GL loaders' or Mesa's variables: whoever does so is choosing or
// looking into the GL, and gets it opened as the engine opens it.

#include "gl_driver.h"

#include <dlfcn.h>

#include <string_view>

#include <glib.h>

namespace orvane::shell::gtk {
namespace {

// Whether a list of libraries as the dynamic loader reads it (LD_PRELOAD, /etc/ld.so.preload:
// names apart by white space or colons) names any. A comment in the file counts as a name: at
// worst the driver is left to the engine.
bool names_a_library(std::string_view list) {
    return list.find_first_not_of(" \t\n:") != std::string_view::npos;
}

bool anything_preloaded() {
    const char* variable = g_getenv("LD_PRELOAD");
    if (variable != nullptr && names_a_library(variable)) return true;
    g_autofree gchar* listed = nullptr;
    gsize length = 0;
    return g_file_get_contents("/etc/ld.so.preload", &listed, &length, nullptr) &&
           names_a_library(std::string_view(listed, length));
}

// EGL's and GLX's vendor loaders, Mesa's loader, Mesa itself and its EGL, its Gallium drivers and
// llvmpipe, the choice of a graphics processor.
constexpr const char* kGlVariablePrefixes[] = {"__EGL_", "__GLX_", "LIBGL_", "MESA_", "EGL_",
                                               "GALLIUM_", "LP_", "DRI_"};

bool gl_variables_set() {
    g_auto(GStrv) environment = g_get_environ();
    bool set = false;
    for (gchar** entry = environment; *entry != nullptr && !set; ++entry) {
        const std::string_view variable(*entry);
        // An empty value chooses nothing.
        if (variable.ends_with('=')) continue;
        for (const char* prefix : kGlVariablePrefixes) set = set || variable.starts_with(prefix);
    }
    return set;
}

}  // namespace

void open_gl_driver_first(const char* driver) {
    if (*driver == '\0' || anything_preloaded() || gl_variables_set()) return;
    ::dlopen(driver, RTLD_NOW | RTLD_GLOBAL | RTLD_DEEPBIND);
}

}  // namespace orvane::shell::gtk
