#include "main/grants.h"

#include <algorithm>
#include <mutex>

#include "main/app_state.h"
#include "shell/permissions.h"

namespace orvane {

void grant_server_capability(shell::App& app, const std::string& origin) {
    auto& state = app.state<ApplicationState>();
    // Held across the addition so that two overlapping grants of one origin add one set.
    std::lock_guard lock(state.granted_origins_mutex);
    auto& granted = state.granted_origins;
    if (std::find(granted.begin(), granted.end(), origin) != granted.end()) return;

    shell::CapabilitySet set;
    set.identifier = "may-chu-spa-" + std::to_string(granted.size() + 1);
    set.remote_urls = {origin + "/*"};
    set.windows = {"*"};
    set.webviews = {"*"};
    for (const CommandName& command : state.commands) {
        if (command.server) set.permissions.push_back(shell::permission_name(command.name, true));
    }
    // A refusal is not reported; leaving the origin out lets a later grant try again.
    if (app.add_capability(set)) granted.push_back(origin);
}

}  // namespace orvane
