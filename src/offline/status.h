#pragma once
// What the store holds, as pages see it: the status (data present, age, counts) and the whole
// snapshot the offline page works from. Nothing here takes the store's lock or writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "offline/records.h"
#include "offline/store.h"

namespace orvane::offline {

// One read of each kind of store file; the status and the snapshot are built from the same one.
struct StoreContents {
    OfflineState state;
    std::optional<StoredPackage> data;
    std::vector<LocalOrder> orders;  // newest first
};

StoreContents read_store_contents(const OfflineStore& store);

// The status object (keys in ascending byte order when dumped) at the clock reading `now`.
Json offline_status_value(const StoreContents& contents, bool online, std::uint64_t now);

// The status of the store as it is now, compact JSON.
std::string offline_status_json(const OfflineStore& store, bool online);

// Who this machine is, for the snapshot's "may".
struct MachineIdentity {
    std::string identifier;
    std::string name;
    std::string version;
};

// {"don_tren_may":[…],"du_lieu":…,"may":{…},"trang_thai":{…}}, compact, from one read of the
// store.
std::string offline_snapshot_json(const OfflineStore& store, bool online, const MachineIdentity& machine);

}  // namespace orvane::offline
