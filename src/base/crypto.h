#pragma once
// libsodium, started once with one rule, and the one cipher the program seals with:
// XChaCha20-Poly1305, a box laid out as nonce, ciphertext, tag. Every other use of libsodium
// (hashes, signatures, base64, random bytes) goes through here too, so no other module sees it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::crypto {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kBoxOverhead = kNonceBytes + kTagBytes;
// The cipher's own limit on a plaintext (2^38 - 64 bytes).
inline constexpr std::uint64_t kPlaintextLimit = 274'877'906'880ULL;

using Key = std::span<const std::uint8_t, kKeyBytes>;

// Starts libsodium; cheap after the first call. Without it the program has no random source
// to trust, so a failure ends the process with a message instead of running on.
void start();

// Seals `plaintext` into `box` (plaintext.size() + kBoxOverhead bytes) whose first kNonceBytes
// already hold a fresh random nonce. `associated` is authenticated, not stored.
void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plaintext,
          std::string_view associated, Key key);

// Opens a box into `plaintext` (box.size() - kBoxOverhead bytes). False, with `plaintext` zeroed,
// when the box is too short, changed in any byte, or sealed under another key or associated data.
bool open(std::span<std::uint8_t> plaintext, std::span<const std::uint8_t> box,
          std::string_view associated, Key key);

// Overwrites secret bytes in a way the compiler does not drop.
void wipe(std::span<std::uint8_t> bytes);

// Keeps `bytes` out of swap while they hold a key, as far as the system lets the process;
// without it the key may reach swap, nothing worse, so a refusal is not an error.
void lock_in_memory(std::span<std::uint8_t> bytes);
void unlock_in_memory(std::span<std::uint8_t> bytes);

// Fills `out` from libsodium's random source (start() first).
void random_bytes(std::span<std::uint8_t> out);

// Whether `a` and `b`, of the same size, hold the same bytes, in a time that does not depend on
// where they differ.
bool same_bytes(std::string_view a, std::string_view b);

inline constexpr std::size_t kSha256Bytes = 32;
std::array<std::uint8_t, kSha256Bytes> sha256(std::span<const std::uint8_t> bytes);

// Lower-case hexadecimal, two digits a byte.
std::string hex(std::span<const std::uint8_t> bytes);

// Strict standard base64 (padding exactly as needed, zero unused bits, nothing else inside);
// none for anything else.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

inline constexpr std::size_t kSignatureKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

// Whether `signature` is an Ed25519 signature of `message` under `public_key`. Besides S < L and a
// decodable key, small-order keys and R values and a key whose y is not below p are refused: none
// of those can come from an honest signer.
bool verify_ed25519(std::span<const std::uint8_t, kSignatureBytes> signature, std::string_view message,
                    std::span<const std::uint8_t, kSignatureKeyBytes> public_key);

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace orvane::crypto
