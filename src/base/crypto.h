#pragma once
// libsodium, started once with one rule, and the one cipher the program seals with:
// XChaCha20-Poly1305, a box laid out as nonce, ciphertext, tag.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace orvane::crypto
