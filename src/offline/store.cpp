/*
 * Opens the offline store's folder and key at start. The wrapped key file is read, unwrapped
 * through the user-bound protection and copied into an OfflineStore, which locks it into memory. A
 * missing file gets a fresh random key. A key that cannot be unwrapped while the wrapping secret
 * is still readable sends the old files to a quarantine folder before a new key is made. Local
 * copies of key bytes are wiped once they have been passed on. The folder, key file and orders
 * folder are all made owner-only through the os helpers.
 */
#include "offline/store.h"

#include <string>
#include <system_error>

#include "base/crypto.h"
#include "base/product.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/key_protection.h"
#include "os/private_files.h"
#include "os/random.h"

namespace orvane::offline {
namespace fs = std::filesystem;
namespace {

// Far above a wrapped key's size; a longer file cannot be one.
constexpr std::size_t kKeyFileLimit = 4096;

// crypto::wipe runs first because clear() keeps the vector's buffer, and with it the old bytes.
void wipe(std::vector<std::uint8_t>& bytes) {
    crypto::wipe(bytes);
    bytes.clear();
}

// Moves the old key, data and orders aside. All or nothing: an entry that cannot be moved, or a
// name already taken in the quarantine folder, puts back what was moved and fails, so nothing
// is overwritten and the next start tries again.
Result<void> quarantine(const fs::path& directory) {
    constexpr std::string_view kNotMoved = "Không cất riêng được kho dữ liệu không mở được: ";
    const fs::path target = directory / ("khong-mo-duoc-" + std::to_string(os::now_unix_seconds()));
    if (auto made = os::create_directories(target, true); !made) {
        return fail(std::string(kNotMoved) + made.error());
    }
    std::vector<std::string> moved;
    std::error_code failure;
    // The orders folder "don" is moved whole, with everything in it.
    for (const char* name : {"khoa.bin", "du-lieu.bin", "trang-thai.bin", "don"}) {
        std::error_code ec;
        const fs::path from = directory / name;
        const fs::path to = target / name;
        // symlink_status moves a link as itself rather than what it points to. Entries that are
        // absent are skipped.
        const auto status = fs::symlink_status(from, ec);
        if (status.type() == fs::file_type::not_found) continue;
        if (ec) {
            failure = ec;
            break;
        }
        // rename would silently replace an entry at the destination. Any entry found there, even a
        // dangling link, aborts instead.
        if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
            failure = std::make_error_code(std::errc::file_exists);
            break;
        }
        fs::rename(from, to, ec);
        if (ec) {
            failure = ec;
            break;
        }
        moved.emplace_back(name);
    }
    if (failure) {
        // Moves are undone newest first. A failure to put something back is not reported.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            std::error_code ec;
            fs::rename(target / *it, directory / *it, ec);
        }
        std::error_code ec;
        fs::remove(target, ec);  // only when empty
        return fail(std::string(kNotMoved) + os::system_error_text(failure.value()));
    }
    // The orders folder was moved away with the rest and must exist again before the store is
    // used.
    return os::create_directories(directory / "don", true);
}

// Draws a random key and wraps it, which creates the wrapping secret on first use. It writes the
// wrapped bytes atomically to the key file and only then builds the store. The local key is wiped
// on every path.
Result<std::unique_ptr<OfflineStore>> make_new_key(const fs::path& directory) {
    StoreKey key{};
    if (auto random = os::random_bytes(key); !random) {
        return fail("Không tạo được số ngẫu nhiên: " + random.error());
    }
    Result<std::unique_ptr<OfflineStore>> store = fail("");
    auto wrapped = protect_store_key(key, true);
    if (!wrapped) {
        store = wrapped.failure();
    } else {
        const std::string_view bytes(reinterpret_cast<const char*>(wrapped->data()), wrapped->size());
        if (auto written = write_file_atomically(directory / "khoa.bin", bytes); !written) {
            store = written.failure();
        } else {
            // The store copies the key into its own member. The local array is wiped right after.
            store = std::make_unique<OfflineStore>(directory, key);
        }
    }
    crypto::wipe(key);
    return store;
}

}  // namespace

// The key is copied into the member first, so the memory that gets locked is the store's own. The
// destructor unlocks that same member.
OfflineStore::OfflineStore(fs::path directory_path, const StoreKey& key_bytes)
    : directory(std::move(directory_path)), key(key_bytes) {
    crypto::lock_in_memory(key);
}

OfflineStore::~OfflineStore() { crypto::unlock_in_memory(key); }

Result<std::unique_ptr<OfflineStore>> open_offline_store() {
    const auto data = os::data_dir();
    if (!data) return fail("Không tìm thấy thư mục dữ liệu của người dùng.");
    return open_offline_store(*data);
}

Result<std::unique_ptr<OfflineStore>> open_offline_store(const fs::path& data_dir) {
    // Starts the crypto library before any random bytes, wiping or memory locking.
    crypto::start();
    const fs::path directory = data_dir / std::string(kBundleIdentifier) / "mat-mang";
    // Made before the key is read, so a first run has the whole folder tree with owner-only modes.
    if (auto made = os::create_directories(directory / "don", true); !made) {
        return fail("Không tạo được thư mục dữ liệu: " + made.error());
    }

    std::vector<std::uint8_t> wrapped;
    // A key file larger than kKeyFileLimit is rejected by the read. A failed read returns an error
    // and never leads to a new key, so a key file that exists is never replaced because of a
    // passing read error.
    const os::SecretFileOutcome read = os::read_secret_file(directory / "khoa.bin", kKeyFileLimit, wrapped);
    switch (read.read) {
        case os::SecretFileRead::failed:
            return fail("Không đọc được khoá của kho dữ liệu: " + os::system_error_text(read.error_number));
        case os::SecretFileRead::missing:
            return make_new_key(directory);
        case os::SecretFileRead::ok:
            break;
    }
    auto key = protect_store_key(wrapped, false);
    wipe(wrapped);
    // Only an unwrapped key of exactly kStoreKeyBytes is used. Any other length is treated like a
    // key that did not open.
    if (key && key->size() == kStoreKeyBytes) {
        StoreKey bytes{};
        std::copy(key->begin(), key->end(), bytes.begin());
        wipe(*key);
        auto store = std::make_unique<OfflineStore>(directory, bytes);
        crypto::wipe(bytes);
        return store;
    }
    if (key) wipe(*key);
    // A wrapping secret that cannot be read now may be readable on the next start.
    if (os::protection_secret_state() == os::SecretState::unreadable) {
        // A wrong-length key gets a fixed text. An unwrapping failure passes its own text on.
        return fail(key ? std::string("Khoá của kho dữ liệu không dùng được.") : key.error());
    }
    if (auto moved = quarantine(directory); !moved) return moved.failure();
    return make_new_key(directory);
}

Result<OfflineStore*> require_store(OfflineStore* store) {
    if (!store) return fail("Không mở được kho dữ liệu trên máy.");
    return store;
}

Result<OfflineStore*> require_store(const std::unique_ptr<OfflineStore>& store) {
    return require_store(store.get());
}

Result<std::vector<std::uint8_t>> protect_store_key(std::span<const std::uint8_t> bytes, bool protect) {
    return protect ? os::protect_data(bytes) : os::unprotect_data(bytes);
}

Result<void> write_file_atomically(const fs::path& path, std::string_view bytes) {
    fs::path sibling = path;
    // For "khoa.bin" the sibling is "khoa.tam", in the same folder, so the final rename stays on
    // one file system.
    sibling.replace_extension("tam");
    return os::replace_file(path, sibling, bytes,
                            {.private_to_user = true,
                             .folder_failure_lead = "Không tạo được thư mục dữ liệu: ",
                             .write_failure_lead = "Không ghi được dữ liệu trên máy: "});
}

std::uint64_t now_unix_seconds() { return os::now_unix_seconds(); }

}  // namespace orvane::offline
