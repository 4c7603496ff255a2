/*
 * Checks that release signatures are accepted only in their exact Ed25519 form, through
 * update::verify_release_signature with the built-in key and update::verify_signature with a key
 * given as text. Signature texts start from a TestReleaseKey's signature of a small shell script
 * and are then altered: spacing, padding, alphabet, length, message and the scalar S. Two helpers
 * forge signatures with libsodium's low-level operations, so some cases satisfy the plain
 * verification equation yet must still be refused. The first test ties the built-in key to the
 * test key, which lets every case expect the same answer from both functions.
 */
#include "update/release_signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>

#include "release_key.h"

namespace orvane::testing {
namespace {

using Signature = std::array<unsigned char, crypto_sign_BYTES>;

// L, the order of the base point, little-endian.
constexpr std::array<unsigned char, 32> kOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// p = 2^255 - 19, little-endian: 0xed, then 0xff…, then 0x7f.
std::array<unsigned char, 32> field_prime() {
    std::array<unsigned char, 32> p{};
    p.fill(0xff);
    p[0] = 0xed;
    p[31] = 0x7f;
    return p;
}

// a + b over 32 little-endian bytes (the tests only add where no carry leaves the top byte).
std::array<unsigned char, 32> add(const unsigned char* a, const std::array<unsigned char, 32>& b) {
    std::array<unsigned char, 32> sum{};
    unsigned carry = 0;
    // Schoolbook addition from the least significant byte; total is at most 255 + 255 + 1, so
    // carry is always 0 or 1.
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned total = unsigned(a[i]) + b[i] + carry;
        sum[i] = static_cast<unsigned char>(total);
        carry = total >> 8;
    }
    return sum;
}

std::string base64(const Signature& signature) { return to_base64(signature.data(), signature.size()); }

// The message signed in every case; the loop at the end of SignatureTexts flips each of its bytes
// in turn.
const std::string kInstaller = "#!/bin/sh\necho cai dat\n";

// A signature whose R is the neutral point (y = 1), made with the key's own scalar: it passes
// the plain equation [S]B = R + [k]A, so only a small-order check refuses it.
Signature neutral_r_signature(const TestReleaseKey& key, std::string_view message,
                              bool non_canonical_r) {
    Signature signature{};
    std::array<unsigned char, 32> r{};
    r[0] = 1;  // y = 1, sign bit clear
    // Worked through add: 0x01 + 0xed gives 0xee with no carry, and the other bytes copy p, so the
    // result encodes y = p + 1 with the sign bit still clear, a second encoding of y = 1.
    if (non_canonical_r) r = add(r.data(), field_prime());  // y + p, the same point
    std::copy(r.begin(), r.end(), signature.begin());

    // k = SHA-512(R || A || M) reduced modulo L, the challenge a verifier computes from this R,
    // the public key and the message.
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, r.data(), r.size());
    crypto_hash_sha512_update(&state, key.public_key.data(), key.public_key.size());
    crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                              message.size());
    crypto_hash_sha512_final(&state, digest);
    unsigned char k[32];
    crypto_core_ed25519_scalar_reduce(k, digest);

    unsigned char expanded[crypto_hash_sha512_BYTES];
    // The secret scalar comes from the first half of SHA-512 of the 32-byte seed, the first 32
    // bytes of libsodium's secret key; the masks below clamp it by clearing the low three bits and
    // the top bit and setting bit 254.
    crypto_hash_sha512(expanded, key.secret_key.data(), 32);  // the seed
    expanded[0] &= 248;
    expanded[31] &= 127;
    expanded[31] |= 64;
    // crypto_core_ed25519_scalar_reduce takes 64 bytes, so the clamped scalar is zero-extended to
    // 64 bytes before it is reduced modulo L.
    unsigned char wide[64] = {};
    std::copy(expanded, expanded + 32, wide);
    unsigned char a[32];
    crypto_core_ed25519_scalar_reduce(a, wide);
    // S = k·a mod L with a zero nonce, so [S]B = [k][a]B = [k]A; with R neutral, R + [k]A is that
    // same [k]A and the equation holds.
    crypto_core_ed25519_scalar_mul(signature.data() + 32, k, a);
    return signature;
}

// The built-in key must be the test key, both as returned and as stored in the fixture file with a
// trailing newline; the cases below rely on this to expect one answer from both verifiers.
TEST(ReleaseSignature, TestProgramsCheckWithTheTestKey) {
    const TestReleaseKey key;
    EXPECT_EQ(update::release_public_key(), key.public_base64());
    EXPECT_EQ(std::string(update::release_public_key()) + "\n", fixture_text("test-public.txt"));
}

TEST(ReleaseSignature, SignatureTexts) {
    const TestReleaseKey key;
    const Signature good = key.signature(kInstaller);
    const std::string text = base64(good);
    // 64 bytes are 21 groups of three plus one byte, so 22 four-character groups give 88
    // characters, and the lone last byte leaves two '=' signs.
    ASSERT_EQ(text.size(), 88u);
    ASSERT_EQ(text.substr(86), "==");

    Signature changed_s = good;
    // S is below L, and L is below 2^253, so S + L fits in 32 bytes; it is congruent to S modulo L
    // and keeps the equation true, so refusing it takes a check that S is below L.
    const auto s_plus_l = add(good.data() + 32, kOrder);
    std::copy(s_plus_l.begin(), s_plus_l.end(), changed_s.begin() + 32);
    // The good signature followed by one zero byte, for the 65-byte case.
    std::array<unsigned char, 65> long_bytes{};
    std::copy(good.begin(), good.end(), long_bytes.begin());

    struct Case {
        std::string name;
        std::string message;
        std::string signature;
        bool valid;
    };
    const Case cases[] = {
        {"as signed", kInstaller, text, true},
        {"white space around", kInstaller, " " + text + "\n", true},
        {"tabs, CR LF and a no-break space around", kInstaller, "\t\u00a0" + text + "\r\n", true},
        {"padding left off", kInstaller, text.substr(0, 86), false},
        {"one = too many", kInstaller, text + "=", false},
        {"line break inside", kInstaller, text.substr(0, 40) + "\n" + text.substr(40), false},
        {"space inside", kInstaller, text.substr(0, 40) + " " + text.substr(40), false},
        {"URL-safe alphabet", kInstaller,
         [&] {
             std::string url = text;
             // '+' becomes '-' and '/' becomes '_'; when the text holds neither, its first
             // character is replaced by '-', so the case always carries a URL-safe character.
             for (char& c : url) c = c == '+' ? '-' : c == '/' ? '_' : c;
             return url == text ? std::string("-") + text.substr(1) : url;
         }(),
         false},
        {"empty", kInstaller, "", false},
        {"63 bytes", kInstaller, to_base64(good.data(), 63), false},
        {"65 bytes", kInstaller, to_base64(long_bytes.data(), 65), false},
        {"other bytes", kInstaller + " ", text, false},
        {"empty message", "", text, false},
        {"S + L", kInstaller, base64(changed_s), false},
        {"signature of another key", kInstaller,
         [&] {
             unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
             // A fresh random key pair on each run, so the signature is genuine but not under the
             // release key.
             crypto_sign_keypair(pk, sk);
             Signature other{};
             crypto_sign_detached(other.data(), nullptr,
                                  reinterpret_cast<const unsigned char*>(kInstaller.data()),
                                  kInstaller.size(), sk);
             return base64(other);
         }(),
         false},
        // R = the neutral point and its encoding with y + p: the plain equation holds for
        // both, yet a small-order R is refused and a non-canonical one can never match.
        {"small-order R", kInstaller, base64(neutral_r_signature(key, kInstaller, false)), false},
        {"non-canonical R", kInstaller, base64(neutral_r_signature(key, kInstaller, true)),
         false},
    };
    for (const Case& c : cases) {
        // The same case against the key given as text; the first test makes this key equal to the
        // built-in one.
        EXPECT_EQ(update::verify_release_signature(c.message, c.signature), c.valid) << c.name;
        EXPECT_EQ(update::verify_signature(key.public_base64(), c.message, c.signature), c.valid)
            << c.name;
    }

    // One byte changed anywhere in the installer breaks it.
    for (std::size_t i = 0; i < kInstaller.size(); ++i) {
        std::string changed = kInstaller;
        // Flips the lowest bit of byte i; every single-byte change must fail against the untouched
        // signature.
        changed[i] ^= 0x01;
        EXPECT_FALSE(update::verify_release_signature(changed, text)) << "byte " << i;
    }
}

TEST(ReleaseSignature, PublicKeyTexts) {
    const TestReleaseKey key;
    const std::string good = key.public_base64();
    const std::string signature = key.sign(kInstaller);
    // The neutral point as the key with S = 0 satisfies the plain equation for any message.
    std::array<unsigned char, 32> neutral{};
    // y = 1 with the sign bit clear encodes the neutral point, the same R that neutral_r_signature
    // writes.
    neutral[0] = 1;
    // R is the neutral point and S = 0, so [0]B, the neutral point, equals R + [k]A for any k once
    // A is neutral too; only a refusal of small-order keys stops it.
    const Signature zero_s = [&] {
        Signature s{};
        s[0] = 1;
        return s;
    }();
    struct Case {
        std::string name;
        std::string key;
        std::string signature;
        bool valid;
    };
    const Case cases[] = {
        {"the key", good, signature, true},
        {"padding left off", good.substr(0, 43), signature, false},
        {"white space around the key", " " + good, signature, false},
        {"31 bytes", to_base64(key.public_key.data(), 31), signature, false},
        {"empty", "", signature, false},
        {"small-order key", to_base64(neutral.data(), neutral.size()), base64(zero_s), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update::verify_signature(c.key, kInstaller, c.signature), c.valid) << c.name;
    }
}

}  // namespace
}  // namespace orvane::testing
