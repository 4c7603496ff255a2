#include "main/app_state.h"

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
    update::update_checker_thread(update_sources(app.state<ApplicationState>()));
}

}  // namespace orvane
