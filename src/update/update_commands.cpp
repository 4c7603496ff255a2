#include "update/update_commands.h"

#include "base/json.h"
#include "os/private_files.h"
#include "os/process.h"
#include "update/release_manifest.h"
#include "update/release_signature.h"

namespace orvane::update {

std::string pending_update_json(const PendingSlot& pending) {
    const auto update = pending.get();
    if (!update) return "null";
    return json::write_record({{"version", update->version}, {"notes", update->notes}});
}

Result<void> install_update(shell::App& app, const UpdateSources& sources) {
    const auto update = sources.pending.get();
    if (!update) return fail("Chưa có bản cập nhật.");
    auto installer = os::read_file_no_follow(update->installer_path);
    if (!installer) return fail(installer.error());
    const auto origin = sources.stored_origin();
    if (!origin) return fail("Chưa có địa chỉ phần mềm.");
    auto release = fetch_release_information(*origin);
    if (!release) return fail(release.error());
    if (release->phien_ban != update->version ||
        !verify_release_signature(*installer, release->chu_ky)) {
        return fail(std::string(kBadSignature));
    }
    // The file was checked in a folder that only this user can change, so it is still the
    // one that starts.
    if (auto folder = os::private_temp_dir(kInstallerFolder);
        !folder || *folder != update->installer_path.parent_path()) {
        return fail(std::string(kBadSignature));
    }
    if (auto started = os::start_process(update->installer_path, {"/S", "/CHAYLAI"}); !started) {
        return fail("Không chạy được bộ cài: " + started.error());
    }
    app.exit(0);
    return {};
}

}  // namespace orvane::update
