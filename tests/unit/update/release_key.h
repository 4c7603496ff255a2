#pragma once
// Signing with the test release key, whose private half is a fixture: tests make real
// signatures of their own installers.

#include <sodium.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane::testing {

inline std::string fixture_text(const std::string& name) {
    std::ifstream in(ORVANE_SOURCE_DIR "/tests/fixtures/release-key/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string to_base64(const unsigned char* bytes, std::size_t length) {
    std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();  // the terminating NUL
    return text;
}

// The Ed25519 key pair of the test key: a PKCS #8 PEM whose last 32 bytes are the seed.
struct TestReleaseKey {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};

    TestReleaseKey() {
        if (sodium_init() < 0) throw std::runtime_error("sodium_init");
        std::string pem = fixture_text("test-private.pem");
        const auto begin = pem.find('\n') + 1;
        const auto end = pem.find("-----END");
        unsigned char der[64];
        std::size_t length = 0;
        if (sodium_base642bin(der, sizeof der, pem.data() + begin, end - begin, "\r\n", &length,
                              nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
            length < 32) {
            throw std::runtime_error("test-private.pem is not a PEM key");
        }
        crypto_sign_seed_keypair(public_key.data(), secret_key.data(), der + length - 32);
    }

    std::string public_base64() const { return to_base64(public_key.data(), public_key.size()); }

    std::array<unsigned char, crypto_sign_BYTES> signature(std::string_view message) const {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secret_key.data());
        return signature;
    }

    // The base64 text a release manifest carries in its chu_ky.
    std::string sign(std::string_view message) const {
        const auto bytes = signature(message);
        return to_base64(bytes.data(), bytes.size());
    }
};

}  // namespace orvane::testing
