#include "update/update_checker.h"

#include <thread>
#include <utility>

#include "base/product.h"
#include "base/semver.h"
#include "base/url.h"
#include "base/url_host.h"
#include "net/http_client.h"
#include "os/private_files.h"
#include "update/release_manifest.h"
#include "update/release_signature.h"

namespace orvane::update {

bool is_newer_version(std::string_view offered) {
    const auto version = semver::parse(offered);
    const auto ours = semver::parse(kProductVersion);
    return version && ours && semver::compare(*version, *ours) > 0;
}

std::optional<std::string> installer_address(std::string_view origin, std::string_view file) {
    if (file.empty() || file.find('/') != std::string_view::npos ||
        file.find("..") != std::string_view::npos) {
        return std::nullopt;
    }
    // Nothing is escaped here; the address is read as a URL, as a browser would read it, so
    // backslashes become slashes and dot segments, percent-encoded ones too, are resolved. What
    // judges the name is the path as the server will read it, percent-decoded.
    const auto address = url::parse(std::string(origin) + std::string(kInstallerDirectory) +
                                     std::string(file));
    if (!address || !address->path.starts_with(kInstallerDirectory)) return std::nullopt;
    const std::string within = url::detail::percent_decode(
        std::string_view(address->path).substr(kInstallerDirectory.size()));
    if (within.empty() || within.find("..") != std::string::npos) return std::nullopt;
    return address->href();
}

CheckOutcome check_for_update(const UpdateSources& sources, std::size_t max_installer_bytes) {
    const std::optional<std::string> origin = sources.stored_origin();
    if (!origin) return CheckOutcome::no_origin;
    auto release = fetch_release_information(*origin);
    if (!release) return CheckOutcome::no_manifest;
    if (!semver::parse(release->phien_ban)) return CheckOutcome::bad_version;
    if (!is_newer_version(release->phien_ban)) return CheckOutcome::not_newer;
    const auto address = installer_address(*origin, release->tep);
    if (!address) return CheckOutcome::bad_file_name;
    // A republished build of the same version comes with a new signature: fetch that one.
    if (const auto pending = sources.pending.get();
        pending && pending->version == release->phien_ban && pending->signature == release->chu_ky) {
        return CheckOutcome::already_pending;
    }

    // Whether the file can be written is known before up to the cap is downloaded.
    auto folder = os::private_temp_dir(kInstallerFolder);
    if (!folder) return CheckOutcome::write_failed;
    const std::string name = std::string(kInstallerPrefix) + release->phien_ban +
                             std::string(kInstallerSuffix);
    if (!os::check_private_file_name(*folder, name)) return CheckOutcome::write_failed;

    net::HttpRequest request = update_agent();
    request.url = *address;
    request.max_body = max_installer_bytes;
    const net::HttpOutcome download = net::http_get(request);
    if (!download.ok() || download.response().status >= 400) return CheckOutcome::download_failed;
    const std::string& installer = download.response().body;

    if (!verify_release_signature(installer, release->chu_ky)) return CheckOutcome::bad_signature;

    auto written = os::write_private_executable(*folder, name, installer);
    if (!written) return CheckOutcome::write_failed;
    sources.pending.set(PendingUpdate{release->phien_ban, std::move(release->ghi_chu),
                                      std::move(written).value(), release->chu_ky});
    return CheckOutcome::stored;
}

void run_update_checker(const UpdateSources& sources,
                        const std::function<bool(std::chrono::seconds)>& sleep) {
    if (!sleep(kFirstCheckDelay)) return;
    do {
        check_for_update(sources);
    } while (sleep(kCheckPeriod));
}

void update_checker_thread(const UpdateSources& sources) {
    run_update_checker(sources, [](std::chrono::seconds wait) {
        std::this_thread::sleep_for(wait);
        return true;
    });
}

}  // namespace orvane::update
