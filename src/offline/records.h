#pragma once
// The records of the offline store (orders, the status record, the data package), their JSON
// forms, and the reading and writing of the store's files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/utc_time.h"
#include "offline/store.h"

namespace orvane::offline {

using json::Json;

// An order taken on this machine, one sealed file each.
struct LocalOrder {
    std::string uid;
    std::string state;  // "cho-gui", "loi" or "da-gui"
    Json payload;
    std::uint64_t created_at = 0;
    std::optional<std::uint64_t> sent_at;
    Json result;  // null when the server has not answered
    std::optional<std::string> error;
};

// The status record; the defaults are the record of a store that has never been written.
struct OfflineState {
    std::uint64_t synced_at = 0;
    std::uint64_t full_synced_at = 0;
    std::optional<std::string> next_mark;
    std::optional<std::string> user;
    std::optional<std::string> user_name;
    std::uint64_t sequence = 0;
};

inline OfflineState default_offline_state() { return {}; }

// The data package as the server site sent it, merged.
using OfflineData = Json;

// Labels that tie each sealed file to its role.
inline constexpr std::string_view kOrderLabel = "don";
inline constexpr std::string_view kStateLabel = "trang-thai";
inline constexpr std::string_view kDataLabel = "du-lieu";

// --- JSON forms -------------------------------------------------------------------------------

// Compact, fields in declaration order, every field present; nested values keep their keys in
// ascending byte order.
std::string local_order_to_json(const LocalOrder& order);
// The order as a generic object (keys in ascending byte order when dumped), for answers that
// list orders among other generic values.
Json local_order_to_value(const LocalOrder& order);
// Object or array form; none when the record is unreadable.
std::optional<LocalOrder> local_order_from_json(std::string_view text);

std::string offline_state_to_json(const OfflineState& state);
std::optional<OfflineState> offline_state_from_json(std::string_view text);

// --- store files ------------------------------------------------------------------------------

std::filesystem::path offline_state_path(const OfflineStore& store);  // "trang-thai.bin"
std::filesystem::path offline_data_path(const OfflineStore& store);   // "du-lieu.bin"

// "don/<uid>.bin", or none unless `uid` is 36 bytes of hyphens and hex digits.
std::optional<std::filesystem::path> order_file_path(const OfflineStore& store, std::string_view uid);

// Writers refuse a record that its own reader would refuse (nested too deep), with a message,
// and otherwise answer the messages of sealing and writing; the old file stays on failure.
Result<void> save_local_order(const OfflineStore& store, const std::filesystem::path& path,
                              const LocalOrder& order);
Result<void> save_offline_state(const OfflineStore& store, const std::filesystem::path& path,
                                const OfflineState& state);
Result<void> save_offline_data_file(const OfflineStore& store, const OfflineData& data);

// Readers never report: what cannot be read, opened or parsed is none, the default record, or
// left out of the list.
std::optional<LocalOrder> load_local_order(const OfflineStore& store, const std::filesystem::path& path);
OfflineState read_offline_state(const OfflineStore& store);
std::optional<OfflineData> read_offline_data(const OfflineStore& store);

// The stored package as its checked text, for answers that pass it on whole and checks that only
// need its allowed days: checking the text costs a fraction of building the value.
struct StoredPackage {
    std::string text;
    std::uint64_t offline_days = 0;
};
// None unless `text` reads as JSON by the store's rules.
std::optional<StoredPackage> stored_package(std::string text);
std::optional<StoredPackage> read_stored_package(const OfflineStore& store);
// The package's allowed days; with no package, the default ones.
std::uint64_t offline_days_of(const std::optional<StoredPackage>& package);

// Whether the stored data may still be worked from at `now`: there is a package, saved at some
// time, and no more than its allowed days have passed since. A clock set back before the save
// counts as no time passed.
struct DataValidity {
    bool has_data = false;
    bool within = false;               // has_data and not expired
    std::uint64_t offline_days = 0;
    std::uint64_t seconds_left = 0;    // 0 unless within
};
DataValidity data_validity(const OfflineState& state, const std::optional<StoredPackage>& data,
                           std::uint64_t now);

// The orders among `entries` whose extension is exactly "bin" and that load, in entry order.
std::vector<LocalOrder> scan_order_files(const OfflineStore& store,
                                         std::span<const std::filesystem::path> entries);
// Every readable order of "don", newest first; equal times keep the listing's order.
std::vector<LocalOrder> list_orders(const OfflineStore& store);

// --- small shared rules -----------------------------------------------------------------------

// so_ngay_mat_mang when it is an unsigned integer from 1 to 30, otherwise 7.
std::uint64_t allowed_offline_days(const std::optional<OfflineData>& data);
// A string field unchanged, a number field as the JSON writer prints it; none otherwise.
std::optional<std::string> json_field_text(const Json& value, std::string_view key);

}  // namespace orvane::offline
