// Reading and writing the records' sealed files.

#include <algorithm>
#include <system_error>

#include "offline/records.h"
#include "offline/sealed.h"
#include "os/files.h"

namespace orvane::offline {
namespace fs = std::filesystem;
namespace {

// A record its own reader would refuse must never replace a readable one.
Result<void> check_depth(int record_depth) {
    // A depth equal to json::kMaxDepth still passes; only one level more is refused.
    if (record_depth > json::kMaxDepth) {
        return fail("Dữ liệu lồng nhau quá " + std::to_string(json::kMaxDepth) + " tầng, không lưu được.");
    }
    return {};
}

// Sealing happens before anything is written, so a sealing failure returns without touching the
// file at path.
Result<void> seal_and_write(const OfflineStore& store, const fs::path& path, std::string_view label,
                            std::string_view plaintext) {
    auto sealed = seal_bytes(store, label, plaintext);
    if (!sealed) return sealed.failure();
    return write_file_atomically(path, *sealed);
}

// A file that is missing and a file that cannot be opened both give none; callers cannot tell them
// apart.
std::optional<std::string> read_and_open(const OfflineStore& store, const fs::path& path, std::string_view label) {
    auto bytes = os::read_file(path);
    if (!bytes) return std::nullopt;
    return open_sealed(store, label, *bytes);
}

// Only hyphens and hex digits of either case are accepted. Together with the length check in
// order_file_path, this means no path separator or dot can reach the order's file name.
bool is_order_name_character(char c) {
    return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

fs::path offline_state_path(const OfflineStore& store) { return store.directory / "trang-thai.bin"; }

fs::path offline_data_path(const OfflineStore& store) { return store.directory / "du-lieu.bin"; }

std::optional<fs::path> order_file_path(const OfflineStore& store, std::string_view uid) {
    // Only the length and the character set are checked, not where the hyphens stand.
    if (uid.size() != 36 || !std::all_of(uid.begin(), uid.end(), is_order_name_character)) {
        return std::nullopt;
    }
    return store.directory / "don" / (std::string(uid) + ".bin");
}

Result<void> save_local_order(const OfflineStore& store, const fs::path& path, const LocalOrder& order) {
    // The order's own object is one level above its payload and result.
    if (auto depth = check_depth(1 + std::max(json::depth(order.payload), json::depth(order.result))); !depth) {
        return depth;
    }
    return seal_and_write(store, path, kOrderLabel, local_order_to_json(order));
}

Result<void> save_offline_state(const OfflineStore& store, const fs::path& path, const OfflineState& state) {
    return seal_and_write(store, path, kStateLabel, offline_state_to_json(state));
}

Result<void> save_offline_data_file(const OfflineStore& store, const OfflineData& data) {
    // The package is measured as a whole, because it is stored as a bare JSON value with no
    // wrapping object.
    if (auto depth = check_depth(json::depth(data)); !depth) return depth;
    return seal_and_write(store, offline_data_path(store), kDataLabel, json::dump(data));
}

std::optional<LocalOrder> load_local_order(const OfflineStore& store, const fs::path& path) {
    auto plaintext = read_and_open(store, path, kOrderLabel);
    if (!plaintext) return std::nullopt;
    return local_order_from_json(*plaintext);
}

OfflineState read_offline_state(const OfflineStore& store) {
    auto plaintext = read_and_open(store, offline_state_path(store), kStateLabel);
    if (!plaintext) return default_offline_state();
    // A status file that opens but does not parse also gives the default record, just as a missing
    // one does.
    return offline_state_from_json(*plaintext).value_or(default_offline_state());
}

std::optional<OfflineData> read_offline_data(const OfflineStore& store) {
    auto plaintext = read_and_open(store, offline_data_path(store), kDataLabel);
    if (!plaintext) return std::nullopt;
    auto value = json::parse(*plaintext);
    // Text that opens but is not valid JSON counts the same as a missing package.
    if (!value) return std::nullopt;
    return std::move(*value);
}

std::optional<StoredPackage> stored_package(std::string text) {
    static constexpr std::string_view kDays[] = {"so_ngay_mat_mang"};
    // The text is checked against the store's JSON rules, and only the listed key is taken out to
    // work out the allowed days. The text itself is kept exactly as it was read.
    auto summary = json::check(text, kDays);
    if (!summary) return std::nullopt;
    const std::uint64_t days = allowed_offline_days(std::move(*summary));
    return StoredPackage{std::move(text), days};
}

std::optional<StoredPackage> read_stored_package(const OfflineStore& store) {
    auto plaintext = read_and_open(store, offline_data_path(store), kDataLabel);
    if (!plaintext) return std::nullopt;
    return stored_package(std::move(*plaintext));
}

std::vector<LocalOrder> scan_order_files(const OfflineStore& store, std::span<const fs::path> entries) {
    std::vector<LocalOrder> orders;
    for (const fs::path& entry : entries) {
        // Byte for byte: "BIN", no extension and leftover "tam" siblings are all skipped.
        if (entry.extension().native() != ".bin") continue;
        if (auto order = load_local_order(store, entry)) orders.push_back(std::move(*order));
    }
    return orders;
}

std::vector<LocalOrder> list_orders(const OfflineStore& store) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // The error-code form makes a missing "don" directory yield an empty list instead of throwing.
    // An error partway through stops the listing and keeps the entries gathered so far.
    fs::directory_iterator it(store.directory / "don", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
    auto orders = scan_order_files(store, entries);
    // Newest first by created_at. Example: times 5, 9, 5 in listing order become 9, 5, 5, with the
    // two 5s kept in the order the directory listed them.
    std::stable_sort(orders.begin(), orders.end(),
                     [](const LocalOrder& a, const LocalOrder& b) { return a.created_at > b.created_at; });
    return orders;
}

}  // namespace orvane::offline
