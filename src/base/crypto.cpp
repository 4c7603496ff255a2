/*
 * Wraps libsodium for the rest of the program: one-time start-up, XChaCha20-Poly1305 boxes laid
 * out as nonce, ciphertext and tag, and hashing, hex, base64, comparison, random and Ed25519
 * helpers. The static_asserts tie the header's size constants to libsodium's, so a mismatch stops
 * the build.
 */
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
static_assert(kSha256Bytes == crypto_hash_sha256_BYTES);
static_assert(kSignatureKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kSignatureBytes == crypto_sign_BYTES);

const unsigned char* associated_bytes(std::string_view associated) {
    return reinterpret_cast<const unsigned char*>(associated.data());
}

}  // namespace

void start() {
    // A function-local static runs sodium_init once, even with concurrent callers. A negative
    // result is kept, so every later call aborts too.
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
    // seal cannot report failure, so a wrongly sized box aborts. A 100-byte plaintext needs a
    // 140-byte box: 24 bytes of nonce, 100 of ciphertext and 16 of tag.
    if (box.size() != plaintext.size() + kBoxOverhead) std::abort();
    unsigned long long written = 0;
    // Ciphertext and tag are written right after the nonce, which is read from the box's own first
    // bytes.
    crypto_aead_xchacha20poly1305_ietf_encrypt(box.data() + kNonceBytes, &written, plaintext.data(),
                                               plaintext.size(), associated_bytes(associated),
                                               associated.size(), nullptr, box.data(), key.data());
}

bool open(std::span<std::uint8_t> plaintext, std::span<const std::uint8_t> box,
          std::string_view associated, Key key) {
    // The size check runs before the subtraction, so a short box cannot wrap around. A 40-byte box
    // opens to an empty plaintext.
    if (box.size() < kBoxOverhead || plaintext.size() != box.size() - kBoxOverhead) return false;
    unsigned long long read = 0;
    // The tag is checked in constant time before anything is decrypted; on a mismatch libsodium
    // leaves the output zeroed.
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
               plaintext.data(), &read, nullptr, box.data() + kNonceBytes, box.size() - kNonceBytes,
               associated_bytes(associated), associated.size(), box.data(), key.data()) == 0;
}

void wipe(std::span<std::uint8_t> bytes) { sodium_memzero(bytes.data(), bytes.size()); }

void lock_in_memory(std::span<std::uint8_t> bytes) { sodium_mlock(bytes.data(), bytes.size()); }

void unlock_in_memory(std::span<std::uint8_t> bytes) { sodium_munlock(bytes.data(), bytes.size()); }

void random_bytes(std::span<std::uint8_t> out) { randombytes_buf(out.data(), out.size()); }

bool same_bytes(std::string_view a, std::string_view b) {
    // Sizes are compared first because sodium_memcmp needs equal lengths. Only contents of equal
    // length are compared in constant time.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::array<std::uint8_t, kSha256Bytes> sha256(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, kSha256Bytes> digest{};
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    return digest;
}

std::string hex(std::span<const std::uint8_t> bytes) {
    // sodium_bin2hex writes a terminating NUL, so one extra byte is reserved and then popped.
    // Three bytes give 7 characters, then 6.
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // This is an upper bound: 4 characters give at most 3 bytes, and 3 more cover a short final
    // group. Eight characters reserve 9 bytes.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

bool verify_ed25519(std::span<const std::uint8_t, kSignatureBytes> signature, std::string_view message,
                    std::span<const std::uint8_t, kSignatureKeyBytes> public_key) {
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), public_key.data()) == 0;
}

}  // namespace orvane::crypto
