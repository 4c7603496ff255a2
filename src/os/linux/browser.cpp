#include "os/browser.h"

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <utility>

#include "os/engine_environment.h"

namespace orvane::os {
namespace {

std::mutex opener_mutex;
std::function<void(std::string_view)> test_opener;

}  // namespace

void open_uri(std::string_view uri) {
    std::function<void(std::string_view)> opener;
    {
        std::lock_guard lock(opener_mutex);
        opener = test_opener;
    }
    if (opener) {
        opener(uri);
        return;
    }
    const std::string text(uri);
    // The browser or mail program is the user's, not the engine's.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const std::string& name : own_variables())
        g_app_launch_context_unsetenv(context, name.c_str());
    GError* error = nullptr;
    // The address is passed as one argument to the handler's launcher; no shell ever sees it.
    if (!g_app_info_launch_default_for_uri(text.c_str(), context, &error)) g_clear_error(&error);
    g_object_unref(context);
}

void set_uri_opener_for_tests(std::function<void(std::string_view)> opener) {
    std::lock_guard lock(opener_mutex);
    test_opener = std::move(opener);
}

}  // namespace orvane::os
