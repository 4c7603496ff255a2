#pragma once
// The background thread that finds a newer release on the spa's server, downloads its installer
// and keeps it as the pending update once its signature holds. It shows nothing: pages ask for
// the pending update themselves.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/pending_update.h"

namespace orvane::update {

inline constexpr std::chrono::seconds kFirstCheckDelay{30};
inline constexpr std::chrono::seconds kCheckPeriod{21'600};
inline constexpr std::size_t kInstallerMaxBytes = 209'715'200;
// The installers are published beside the release manifest.
inline constexpr std::string_view kInstallerDirectory = "/tai-ung-dung/may-tinh/";
inline constexpr std::string_view kInstallerPrefix = "orvane-cap-nhat-";
inline constexpr std::string_view kInstallerSuffix = ".exe";
// The folder under the user's temporary folder where installers wait (the user id follows; a
// fresh folder beside it when someone else has taken the name).
inline constexpr std::string_view kInstallerFolder = "orvane-cap-nhat-";

// What the checker reads and fills: the stored server's origin (read under the settings lock,
// none when no valid address is stored) and the pending update.
struct UpdateSources {
    std::function<std::optional<std::string>()> stored_origin;
    PendingSlot& pending;
};

enum class CheckOutcome {
    no_origin,
    no_manifest,
    bad_version,
    not_newer,
    bad_file_name,
    already_pending,
    download_failed,
    bad_signature,
    write_failed,
    stored,
};

// Is this manifest version newer than the program's own?
bool is_newer_version(std::string_view offered);
// The address the manifest's installer `file` is fetched from on `origin`: the installer
// directory and the name after it, read as a URL. None when the name is refused: empty, with a
// "/" or "..", or one whose path, as the server reads it, leaves the directory or holds "..".
std::optional<std::string> installer_address(std::string_view origin, std::string_view file);

// One wake-up of the checker. Every failure leaves the pending update as it was.
CheckOutcome check_for_update(const UpdateSources& sources,
                              std::size_t max_installer_bytes = kInstallerMaxBytes);

// The thread body: the first wait, then a check and the period's wait, for ever. `sleep` waits
// the given time; it answers false only to end a test's run.
void run_update_checker(const UpdateSources& sources,
                        const std::function<bool(std::chrono::seconds)>& sleep);

// The checker's background thread: run_update_checker on the wall clock; never returns.
void update_checker_thread(const UpdateSources& sources);

}  // namespace orvane::update
