/*
 * Seals record text into the store's file format and opens it again. seal_bytes writes the magic
 * and fills the nonce from the system random source. It then has crypto::seal encrypt into the
 * rest of the buffer, with the label as associated data. open_sealed checks the length, the magic
 * and the size bound before handing the remainder to crypto::open. Because the label is bound in,
 * a file sealed for one role will not open under another.
 */
#include "offline/sealed.h"

#include <cstring>
#include <span>

#include "base/crypto.h"
#include "os/random.h"

namespace orvane::offline {
namespace {

constexpr std::size_t kMagicBytes = 5;
// This keeps the header's fixed overhead equal to the magic plus the box overhead, so buffer sizes
// on both sides agree.
static_assert(kMagicBytes + crypto::kBoxOverhead == kSealedOverhead);

}  // namespace

Result<std::string> seal_bytes(const OfflineStore& store, std::string_view label, std::string_view plaintext) {
    if (plaintext.size() >= kSealedPlaintextLimit) return fail("Không mã hoá được dữ liệu");
    std::string sealed(kSealedOverhead + plaintext.size(), '\0');
    const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(sealed.data()), sealed.size());
    std::memcpy(out.data(), kSealedMagic.data(), kMagicBytes);
    const auto box = out.subspan(kMagicBytes);
    if (auto random = os::random_bytes(box.first(crypto::kNonceBytes)); !random) {
        return fail("Không tạo được số ngẫu nhiên: " + random.error());
    }
    crypto::seal(box, crypto::bytes_of(plaintext), label, store.key);
    return sealed;
}

std::optional<std::string> open_sealed(const OfflineStore& store, std::string_view label, std::string_view bytes) {
    if (bytes.size() < kSealedOverhead) return std::nullopt;
    if (bytes.substr(0, kMagicBytes) != kSealedMagic) return std::nullopt;
    // This mirrors the bound in seal_bytes, so no file this function could not have produced is
    // decrypted.
    if (bytes.size() - kSealedOverhead >= kSealedPlaintextLimit) return std::nullopt;
    // The output is sized from the input before decrypting; when decryption fails it is dropped
    // and none is returned.
    std::string plaintext(bytes.size() - kSealedOverhead, '\0');
    const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(plaintext.data()), plaintext.size());
    if (!crypto::open(out, crypto::bytes_of(bytes.substr(kMagicBytes)), label, store.key)) return std::nullopt;
    return plaintext;
}

}  // namespace orvane::offline
