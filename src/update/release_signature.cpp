/*
 * Checks an Ed25519 signature whose key and signature are given as base64 text. Bad base64 or a
 * wrong decoded length answers false before any verification is tried.
 */
#include "update/release_signature.h"

#include "base/crypto.h"
#include "base/text.h"

namespace orvane::update {

bool verify_signature(std::string_view public_key_text, std::string_view message,
                      std::string_view signature_text) {
    crypto::start();
    const auto key = crypto::decode_base64(public_key_text);
    // Only the signature text is trimmed of white space; the key text is decoded as given.
    const auto signature = crypto::decode_base64(trim_white_space(signature_text));
    if (!key || !signature) return false;
    // The sizes are checked here so the fixed-extent spans built below match exactly.
    if (key->size() != crypto::kSignatureKeyBytes || signature->size() != crypto::kSignatureBytes) {
        return false;
    }
    return crypto::verify_ed25519(std::span<const std::uint8_t, crypto::kSignatureBytes>(*signature),
                                  message,
                                  std::span<const std::uint8_t, crypto::kSignatureKeyBytes>(*key));
}

bool verify_release_signature(std::string_view message, std::string_view signature_text) {
    return verify_signature(release_public_key(), message, signature_text);
}

}  // namespace orvane::update
