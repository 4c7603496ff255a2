#pragma once
// The sealed file: "OVMM1", a 24-byte random nonce, then the plaintext encrypted and
// authenticated with XChaCha20-Poly1305 under the store key, the label as associated data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/crypto.h"
#include "base/result.h"
#include "offline/store.h"

namespace orvane::offline {

inline constexpr std::string_view kSealedMagic = "OVMM1";
inline constexpr std::size_t kSealedOverhead = 45;  // magic, nonce, tag
inline constexpr std::uint64_t kSealedPlaintextLimit = crypto::kPlaintextLimit;

Result<std::string> seal_bytes(const OfflineStore& store, std::string_view label, std::string_view plaintext);

// The plaintext, or none for a file that is too short, not sealed, or sealed under another key or
// label, or changed in any byte. Never says which.
std::optional<std::string> open_sealed(const OfflineStore& store, std::string_view label, std::string_view bytes);

}  // namespace orvane::offline
