/*
 * Hands run_application the bridge's command dispatcher plus the update and connectivity
 * background threads; it never returns.
 */
#include "app/start.h"
#include "bridge/dispatcher.h"
#include "connectivity/watcher.h"
#include "main/app_state.h"

int main() {
    orvane::run_application(orvane::bridge::dispatch_command,
                            {.update_checker = orvane::update_checker,
                             .connectivity_watcher = orvane::connectivity::connectivity_watcher});
}
