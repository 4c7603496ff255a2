#include "update/update_commands.h"

#include "base/json.h"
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
    // Held where nothing can change it from here on, so the bytes checked below are the bytes
    // that start, whatever happens to the file while the manifest is fetched. On this thread:
    // the read neither waits on the file nor goes past what a download may bring.
    auto installer = os::hold_program(update->installer_path, kInstallerMaxBytes);
    if (!installer) return installer.failure();
    const auto origin = sources.stored_origin();
    if (!origin) return fail("Chưa có địa chỉ phần mềm.");
    auto release = fetch_release_information(*origin);
    if (!release) return release.failure();
    if (release->phien_ban != update->version ||
        !verify_release_signature(installer->bytes(), release->chu_ky)) {
        return fail(std::string(kBadSignature));
    }
    if (auto started = installer->start({"/S", "/CHAYLAI"}); !started) {
        return fail("Không chạy được bộ cài: " + started.error());
    }
    app.exit(0);
    return {};
}

}  // namespace orvane::update
