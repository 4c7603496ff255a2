#pragma once
// The one state object of the process, reached through the shell's managed state from every
// command, window callback and background thread. One lock per mutable field; nobody holds two
// of them at once, and none is held across a network request.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "main/commands.h"
#include "main/navigation.h"
#include "main/settings_file.h"
#include "offline/store.h"
#include "shell/shell.h"
#include "update/pending_update.h"
#include "update/update_checker.h"

namespace orvane {

struct ApplicationState {
    std::filesystem::path settings_file;       // never changes
    std::string page_script;  // never changes: what every window runs first in its top frame
    CommandNames commands;    // never changes: the program's commands, as the table handed them
    std::unique_ptr<offline::OfflineStore> offline_store;  // null: not opened at start

    ApplicationSettings current_settings;
    std::mutex current_settings_mutex;
    // The origin of the stored server address, copied out under the settings lock, so that nobody
    // waits on the network or the UI thread while holding it; none when there is none or it is
    // refused.
    std::optional<std::string> server_origin();

    std::vector<std::string> granted_origins;  // in the order of the grants
    std::mutex granted_origins_mutex;

    update::PendingSlot pending;  // none until the update checker has verified one

    // Windows opened without the user's click: for the stored server's own pages, and for
    // requests that nothing tells the origin of.
    PopupBudget server_popups;
    PopupBudget other_popups;

    // Popups and print windows asked for, which number their labels ("in-" is Vietnamese for
    // print): one count a process, as the application state is.
    std::atomic<std::uint32_t> print_window_counter{0};

    std::atomic<bool> is_online{true};
    std::atomic<bool> banner_acknowledged{false};
};

// The stored origin (under the settings lock) and the pending update, as the updater reads them.
update::UpdateSources update_sources(ApplicationState& state);

// The update checker's thread (update::update_checker_thread) over the application's state.
void update_checker(shell::App& app);

}  // namespace orvane
