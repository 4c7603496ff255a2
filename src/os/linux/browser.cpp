#include "os/browser.h"

#include <gio/gio.h>

#include <string>

#include "os/engine_environment.h"

namespace orvane::os {

void open_uri(std::string_view uri) {
    const std::string text(uri);
    // The browser or mail program is the user's, not the engine's.
    g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
    for (const std::string& name : own_variables())
        g_app_launch_context_unsetenv(context, name.c_str());
    // The address is passed as one argument to the handler's launcher; no shell ever sees it.
    g_autoptr(GError) error = nullptr;
    g_app_info_launch_default_for_uri(text.c_str(), context, &error);
}

}  // namespace orvane::os
