#pragma once
// The sealed offline store on this machine: where it lives, its key, and how its files are
// written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::offline {

inline constexpr std::size_t kStoreKeyBytes = 32;
using StoreKey = std::array<std::uint8_t, kStoreKeyBytes>;

struct OfflineStore {
    // The key is locked into memory (kept out of swap) and wiped when the store goes away.
    OfflineStore(std::filesystem::path directory, const StoreKey& key);
    ~OfflineStore();
    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

    const std::filesystem::path directory;
    StoreKey key;
    // Held by every command that changes the store's files, for its whole work.
    mutable std::mutex lock;
};

// Opens the store under the user's data folder, making a new key on the first run or when the
// key file cannot be used. On failure, why; nothing is lost and the next start tries again.
Result<std::unique_ptr<OfflineStore>> open_offline_store();
// The same under a given data folder.
Result<std::unique_ptr<OfflineStore>> open_offline_store(const std::filesystem::path& data_dir);

// The store, or "Không mở được kho dữ liệu trên máy." when it could not be opened at start.
Result<OfflineStore*> require_store(const std::unique_ptr<OfflineStore>& store);
Result<OfflineStore*> require_store(OfflineStore* store);

// Protect (true) or unprotect (false) the key bytes for this user on this machine.
Result<std::vector<std::uint8_t>> protect_store_key(std::span<const std::uint8_t> bytes, bool protect);

// Writes through the sibling whose extension is "tam", flushed, then renamed over `path`;
// owner-only folders and files. On failure the target keeps its previous content.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The clock of the store: whole Unix seconds, 0 before 1970.
std::uint64_t now_unix_seconds();

}  // namespace orvane::offline
