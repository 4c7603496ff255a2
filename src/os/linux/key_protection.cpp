/*
 * Seals and opens small blobs with a per-user secret kept in a file under the config folder. The
 * machine identifier and user id are passed as associated data. Sealing loads the secret, or
 * writes a new one when it is missing or the wrong length, puts random bytes at the front of the
 * blob and seals. Opening only loads and fails if the blob was altered or was made for another
 * binding. Secret buffers are wiped by their destructor on every return path.
 * protection_secret_state classifies the file without writing anything.
 */
#include "os/key_protection.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "base/crypto.h"
#include "base/product.h"
#include "os/device.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/private_files.h"
#include "os/random.h"

namespace orvane::os {
namespace {

constexpr std::string_view kLeadIn = "Không mở được khoá dữ liệu của máy: ";
constexpr std::size_t kSecretBytes = crypto::kKeyBytes;

Error protection_error(std::string_view system_text) {
    return fail(std::string(kLeadIn) + std::string(system_text));
}

// Wiped however the function that holds it returns.
struct Secret {
    std::array<std::uint8_t, kSecretBytes> bytes{};
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { crypto::wipe(bytes); }
};

std::optional<std::filesystem::path> secret_path() {
    auto config = config_dir();
    if (!config) return std::nullopt;
    return *config / std::string(kBundleIdentifier) / "khoa-bao-ve.bin";
}

enum class ReadOutcome { ok, missing, wrong_length, failed };

ReadOutcome read_secret(const std::filesystem::path& path, Secret& secret, int& error_number) {
    std::vector<std::uint8_t> bytes;
    // A file whose length is not kSecretBytes comes back as wrong_length, not ok. The temporary
    // buffer is wiped in every case.
    const SecretFileOutcome outcome = read_secret_file(path, kSecretBytes, bytes);
    error_number = outcome.error_number;
    ReadOutcome read = ReadOutcome::ok;
    if (outcome.read == SecretFileRead::missing) read = ReadOutcome::missing;
    else if (outcome.read == SecretFileRead::failed) read = ReadOutcome::failed;
    else if (bytes.size() != kSecretBytes) read = ReadOutcome::wrong_length;
    else std::copy_n(bytes.begin(), kSecretBytes, secret.bytes.begin());
    crypto::wipe(bytes);
    return read;
}

Result<void> make_secret(const std::filesystem::path& path, Secret& secret) {
    if (auto random = random_bytes(secret.bytes); !random) return protection_error(random.error());
    auto sibling = path;
    sibling.replace_extension("tam");
    const std::string_view bytes(reinterpret_cast<const char*>(secret.bytes.data()), secret.bytes.size());
    return replace_file(path, sibling, bytes,
                        {.private_to_user = true, .folder_failure_lead = kLeadIn, .write_failure_lead = kLeadIn});
}

enum class Unusable { make_new, refuse };

// The secret from its file. Sealing makes a new one where there is none or it is damaged (a
// damaged secret opens nothing; a new one loses nothing); opening refuses those.
Result<void> load_secret(Secret& secret, Unusable unusable) {
    const auto path = secret_path();
    // No config folder is reported as ENOENT.
    if (!path) return protection_error(system_error_text(ENOENT));
    int error_number = 0;
    switch (read_secret(*path, secret, error_number)) {
        case ReadOutcome::ok:
            return {};
        case ReadOutcome::failed:
            return protection_error(system_error_text(error_number));
        case ReadOutcome::missing:
            if (unusable == Unusable::refuse) return protection_error(system_error_text(error_number));
            break;
        case ReadOutcome::wrong_length:
            if (unusable == Unusable::refuse) return protection_error(system_error_text(EBADMSG));
            break;
    }
    // A new secret is written owner-only through replace_file. Blobs sealed with the previous
    // secret no longer open.
    return make_secret(*path, secret);
}

Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> data, std::string_view binding) {
    Secret secret;
    if (auto loaded = load_secret(secret, Unusable::make_new); !loaded) return loaded.failure();
    // The blob is the data's length plus kBoxOverhead. Its first kNonceBytes are filled with
    // random bytes before crypto::seal runs.
    std::vector<std::uint8_t> blob(data.size() + crypto::kBoxOverhead);
    if (auto random = random_bytes(std::span(blob).first(crypto::kNonceBytes)); !random) {
        return protection_error(random.error());
    }
    crypto::seal(blob, data, binding, secret.bytes);
    return blob;
}

Result<std::vector<std::uint8_t>> open(std::span<const std::uint8_t> blob, std::string_view binding) {
    Secret secret;
    if (auto loaded = load_secret(secret, Unusable::refuse); !loaded) return loaded.failure();
    // Checked first so the size subtraction below cannot wrap around.
    if (blob.size() < crypto::kBoxOverhead) return protection_error(system_error_text(EBADMSG));
    std::vector<std::uint8_t> data(blob.size() - crypto::kBoxOverhead);
    // A wrong binding, a wrong secret and an altered blob all give the same EBADMSG failure.
    if (!crypto::open(data, blob, binding, secret.bytes)) {
        return protection_error(system_error_text(EBADMSG));
    }
    return data;
}

}  // namespace

std::string protection_binding() {
    // Machine id "abc" and uid 1000 give "abc:1000". With no machine id the binding is ":1000",
    // which still binds to the user.
    return machine_identifier().value_or("") + ":" + std::to_string(::getuid());
}

Result<std::vector<std::uint8_t>> protect_data(std::span<const std::uint8_t> data, std::string_view binding) {
    crypto::start();
    return seal(data, binding);
}

Result<std::vector<std::uint8_t>> unprotect_data(std::span<const std::uint8_t> blob, std::string_view binding) {
    crypto::start();
    return open(blob, binding);
}

Result<std::vector<std::uint8_t>> protect_data(std::span<const std::uint8_t> data) {
    return protect_data(data, protection_binding());
}

Result<std::vector<std::uint8_t>> unprotect_data(std::span<const std::uint8_t> blob) {
    return unprotect_data(blob, protection_binding());
}

// A wrong-length secret counts as present. open_offline_store therefore treats a key it cannot
// unwrap as lost and quarantines it, while a failed read leaves everything for the next start.
SecretState protection_secret_state() {
    const auto path = secret_path();
    // No config folder counts as missing.
    if (!path) return SecretState::missing;
    Secret secret;
    int error_number = 0;
    switch (read_secret(*path, secret, error_number)) {
        case ReadOutcome::missing:
            return SecretState::missing;
        case ReadOutcome::failed:
            return SecretState::unreadable;
        case ReadOutcome::ok:
        case ReadOutcome::wrong_length:
            break;
    }
    return SecretState::present;
}

}  // namespace orvane::os
