/*
 * Reads the stored server origin under the settings lock and hands it, with the pending slot, to
 * the update checker's thread.
 */
#include "main/app_state.h"

#include <mutex>

#include "main/server_address.h"

namespace orvane {

std::optional<std::string> ApplicationState::server_origin() {
    std::lock_guard lock(current_settings_mutex);
    return stored_server_origin(current_settings);
}

update::UpdateSources update_sources(ApplicationState& state) {
    // The lambda holds a reference, so the state must outlive the returned sources.
    return {[&state] { return state.server_origin(); }, state.pending};
}

void update_checker(shell::App& app) {
    update::update_checker_thread(update_sources(app.state<ApplicationState>()));
}

}  // namespace orvane
