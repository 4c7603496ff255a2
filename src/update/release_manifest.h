#pragma once
// The release manifest: the one request that proves an address is the product's server, and
// the offer that the update checker reads.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/http_client.h"

namespace orvane::update {

struct ReleaseInformation {
    std::string ung_dung;              // must be "orvane"
    std::string phien_ban;             // offered version
    std::string tep;                   // installer file name beside the manifest
    std::string chu_ky;                // base64 Ed25519 signature of the installer
    std::vector<std::string> ghi_chu;  // release notes, in order

    bool operator==(const ReleaseInformation&) const = default;
};

// A manifest larger than this is not one of ours.
inline constexpr std::size_t kManifestMaxBytes = 1024 * 1024;
inline constexpr net::Milliseconds kManifestDeadline{15'000};

// Object, or array of two to five fields by position; no nulls; only ung_dung and phien_ban are
// required. The reader's own text on failure (ung_dung is not checked here).
Result<ReleaseInformation> read_release_information(std::string_view text);

// The client settings of every request to the server: 10 s to connect, 600 s for the whole
// request, the program's user agent. The caller sets the address.
net::HttpRequest update_agent();

// GET of origin + the manifest path within `deadline`; fails with one of the three texts the
// setup page shows.
Result<ReleaseInformation> fetch_release_information(
    const std::string& origin, net::Milliseconds deadline = kManifestDeadline);

}  // namespace orvane::update
