#pragma once
// Saving the data package the server site hands over: a full package replaces the stored copy,
// a partial one is merged into it collection by collection; each save stamps the status record
// and then removes orders sent more than seven days ago.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "offline/records.h"
#include "offline/store.h"

namespace orvane::offline {

// One collection of the package that a partial package merges item by item.
struct CollectionRule {
    std::string_view collection;
    std::string_view key_field;
    bool drop_used_up;
};

inline constexpr std::array<CollectionRule, 4> kCollectionRules = {{
    {"khach", "so_dien_thoai", false},
    {"the_tra_truoc", "id", true},
    {"lieu_trinh", "id", true},
    {"don", "id", false},
}};

// Sent orders are kept this long after they were sent, then removed at the next save.
inline constexpr std::uint64_t kSentOrderRetentionSeconds = 604'800;

// A JSON object whose "loai" is exactly "day-du"; anything else is partial.
bool is_full_package(const Json& data);

// Merges a partial package into the stored object; both must be objects.
void merge_package(Json& stored, const Json& incoming);

using Clock = std::function<std::uint64_t()>;

// The whole save under the store's lock. A partial package needs stored data saved last by the
// same user (trimmed, compared byte for byte), else "Cần lấy đủ dữ liệu trước." and nothing
// changes.
Result<void> save_offline_data(const OfflineStore& store, Json data, std::string_view user,
                               const Clock& clock = now_unix_seconds);

}  // namespace orvane::offline
