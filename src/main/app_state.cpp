#include "main/app_state.h"

#include <chrono>
#include <thread>

#include "main/server_address.h"

namespace orvane {

update::UpdateSources update_sources(ApplicationState& state) {
    return {[&state]() -> std::optional<std::string> {
                std::lock_guard lock(state.current_settings_mutex);
                return stored_server_origin(state.current_settings);
            },
            state.pending};
}

void update_checker(shell::App& app) {
    update::run_update_checker(update_sources(app.state<ApplicationState>()),
                               [](std::chrono::seconds wait) {
                                   std::this_thread::sleep_for(wait);
                                   return true;
                               });
}

}  // namespace orvane
