#include "update/release_signature.h"

#include <sodium.h>

#include <optional>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/text.h"

namespace orvane::update {
namespace {

// Strict standard base64: padding exactly as needed, zero unused bits, nothing else inside.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace

bool verify_signature(std::string_view public_key_text, std::string_view message,
                      std::string_view signature_text) {
    crypto::start();
    const auto key = decode_base64(public_key_text);
    const auto signature = decode_base64(trim_white_space(signature_text));
    if (!key || !signature) return false;
    if (key->size() != crypto_sign_PUBLICKEYBYTES || signature->size() != crypto_sign_BYTES) {
        return false;
    }
    // Besides S < L and the decodable key, this also refuses small-order keys and R values and a
    // key whose y is not below p: none of those can come from an honest signer.
    return crypto_sign_verify_detached(signature->data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key->data()) == 0;
}

bool verify_release_signature(std::string_view message, std::string_view signature_text) {
    return verify_signature(release_public_key(), message, signature_text);
}

}  // namespace orvane::update
