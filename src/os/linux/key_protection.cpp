#include "os/key_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "base/product.h"
#include "os/device.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/random.h"

namespace orvane::os {
namespace {

constexpr std::string_view kLeadIn = "Không mở được khoá dữ liệu của máy: ";
constexpr std::size_t kSecretBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

Error protection_error(std::string_view system_text) {
    return fail(std::string(kLeadIn) + std::string(system_text));
}

// Wiped however the function that holds it returns.
struct Secret {
    std::array<std::uint8_t, kSecretBytes> bytes{};
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::optional<std::filesystem::path> secret_path() {
    auto roaming = roaming_data_dir();
    if (!roaming) return std::nullopt;
    return *roaming / std::string(kBundleIdentifier) / "khoa-bao-ve.bin";
}

enum class ReadOutcome { ok, missing, wrong_length, failed };

// Distinguishes a missing secret from one that exists but cannot be read, so that a passing
// I/O or permission error never leads to a new secret replacing the old one.
ReadOutcome read_secret(const std::filesystem::path& path, Secret& secret, int& error_number) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_number = errno;
        return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
    }
    std::array<std::uint8_t, kSecretBytes + 1> buffer{};
    std::size_t filled = 0;
    ReadOutcome outcome = ReadOutcome::ok;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_number = errno;
            outcome = ReadOutcome::failed;
            break;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (outcome == ReadOutcome::ok && filled != kSecretBytes) outcome = ReadOutcome::wrong_length;
    if (outcome == ReadOutcome::ok) std::copy_n(buffer.begin(), kSecretBytes, secret.bytes.begin());
    sodium_memzero(buffer.data(), buffer.size());
    return outcome;
}

Result<void> make_secret(const std::filesystem::path& path, Secret& secret) {
    if (auto random = random_bytes(secret.bytes); !random) return protection_error(random.error());
    auto sibling = path;
    sibling.replace_extension("tam");
    const std::string_view bytes(reinterpret_cast<const char*>(secret.bytes.data()), secret.bytes.size());
    if (auto failure = replace_file(path, sibling, bytes, {.private_to_user = true})) {
        return protection_error(failure->system_text);
    }
    return {};
}

enum class Unusable { make_new, refuse };

// The secret from its file. Sealing makes a new one where there is none or it is damaged (a
// damaged secret opens nothing; a new one loses nothing); opening refuses those.
Result<void> load_secret(Secret& secret, Unusable unusable) {
    const auto path = secret_path();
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
    return make_secret(*path, secret);
}

Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> data, std::string_view binding) {
    Secret secret;
    if (auto loaded = load_secret(secret, Unusable::make_new); !loaded) return fail(loaded.error());
    std::vector<std::uint8_t> blob(kNonceBytes + data.size() + kTagBytes);
    if (auto random = random_bytes(std::span(blob).first(kNonceBytes)); !random) {
        return protection_error(random.error());
    }
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        blob.data() + kNonceBytes, &written, data.data(), data.size(),
        reinterpret_cast<const unsigned char*>(binding.data()), binding.size(), nullptr, blob.data(),
        secret.bytes.data());
    return blob;
}

Result<std::vector<std::uint8_t>> open(std::span<const std::uint8_t> blob, std::string_view binding) {
    Secret secret;
    if (auto loaded = load_secret(secret, Unusable::refuse); !loaded) return fail(loaded.error());
    if (blob.size() < kNonceBytes + kTagBytes) return protection_error(system_error_text(EBADMSG));
    std::vector<std::uint8_t> data(blob.size() - kNonceBytes - kTagBytes);
    unsigned long long read = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            data.data(), &read, nullptr, blob.data() + kNonceBytes, blob.size() - kNonceBytes,
            reinterpret_cast<const unsigned char*>(binding.data()), binding.size(), blob.data(),
            secret.bytes.data()) != 0) {
        return protection_error(system_error_text(EBADMSG));
    }
    return data;
}

}  // namespace

std::string protection_binding() {
    return machine_identifier().value_or("") + ":" + std::to_string(::getuid());
}

Result<std::vector<std::uint8_t>> protect_data(std::span<const std::uint8_t> data, bool protect,
                                               std::string_view binding) {
    if (sodium_init() < 0) return protection_error(system_error_text(ENOSYS));
    return protect ? seal(data, binding) : open(data, binding);
}

Result<std::vector<std::uint8_t>> protect_data(std::span<const std::uint8_t> data, bool protect) {
    return protect_data(data, protect, protection_binding());
}

SecretState protection_secret_state() {
    const auto path = secret_path();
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
