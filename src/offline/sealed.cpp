#include "offline/sealed.h"

#include <sodium.h>

#include <cstring>

#include "os/random.h"

namespace orvane::offline {
namespace {

constexpr std::size_t kMagicBytes = 5;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kHeaderBytes = kMagicBytes + kNonceBytes;
static_assert(kHeaderBytes + kTagBytes == kSealedOverhead);
static_assert(kSealedPlaintextLimit <= crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX);

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

// libsodium derives its subkey and state on its own stack and wipes them before returning, on
// success and on failure alike; the store key itself is never copied here.
Result<std::string> seal_bytes(const OfflineStore& store, std::string_view label, std::string_view plaintext) {
    std::uint8_t nonce[kNonceBytes];
    if (auto random = os::random_bytes(nonce); !random) {
        return fail("Không tạo được số ngẫu nhiên: " + random.error());
    }
    if (plaintext.size() >= kSealedPlaintextLimit) return fail("Không mã hoá được dữ liệu");
    std::string sealed(kHeaderBytes + plaintext.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::memcpy(out, kSealedMagic.data(), kMagicBytes);
    std::memcpy(out + kMagicBytes, nonce, kNonceBytes);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(out + kHeaderBytes, &written, bytes_of(plaintext),
                                                   plaintext.size(), bytes_of(label), label.size(),
                                                   nullptr, nonce, store.key.data()) != 0) {
        return fail("Không mã hoá được dữ liệu");
    }
    return sealed;
}

std::optional<std::string> open_sealed(const OfflineStore& store, std::string_view label, std::string_view bytes) {
    if (bytes.size() < kHeaderBytes + kTagBytes) return std::nullopt;
    if (bytes.substr(0, kMagicBytes) != kSealedMagic) return std::nullopt;
    const std::size_t cipher_bytes = bytes.size() - kHeaderBytes;
    if (cipher_bytes - kTagBytes >= kSealedPlaintextLimit) return std::nullopt;
    std::string plaintext(cipher_bytes - kTagBytes, '\0');
    unsigned long long read = 0;
    // The tag is checked in constant time before anything is decrypted; on a mismatch libsodium
    // leaves the output zeroed.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plaintext.data()), &read, nullptr,
            bytes_of(bytes) + kHeaderBytes, cipher_bytes, bytes_of(label), label.size(),
            bytes_of(bytes) + kMagicBytes, store.key.data()) != 0) {
        return std::nullopt;
    }
    return plaintext;
}

}  // namespace orvane::offline
