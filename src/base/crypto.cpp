#include "base/crypto.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::crypto {
namespace {

static_assert(kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kPlaintextLimit <= crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX);

const unsigned char* associated_bytes(std::string_view associated) {
    return reinterpret_cast<const unsigned char*>(associated.data());
}

}  // namespace

void start() {
    static const bool started = sodium_init() >= 0;
    if (!started) {
        std::fputs("libsodium could not be initialised\n", stderr);
        std::abort();
    }
}

// libsodium derives its subkey and state on its own stack and wipes them before returning; the
// key itself is never copied here.
void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plaintext,
          std::string_view associated, Key key) {
    if (box.size() != plaintext.size() + kBoxOverhead) std::abort();
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(box.data() + kNonceBytes, &written, plaintext.data(),
                                               plaintext.size(), associated_bytes(associated),
                                               associated.size(), nullptr, box.data(), key.data());
}

bool open(std::span<std::uint8_t> plaintext, std::span<const std::uint8_t> box,
          std::string_view associated, Key key) {
    if (box.size() < kBoxOverhead || plaintext.size() != box.size() - kBoxOverhead) return false;
    unsigned long long read = 0;
    // The tag is checked in constant time before anything is decrypted; on a mismatch libsodium
    // leaves the output zeroed.
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
               plaintext.data(), &read, nullptr, box.data() + kNonceBytes, box.size() - kNonceBytes,
               associated_bytes(associated), associated.size(), box.data(), key.data()) == 0;
}

void wipe(std::span<std::uint8_t> bytes) { sodium_memzero(bytes.data(), bytes.size()); }

}  // namespace orvane::crypto
