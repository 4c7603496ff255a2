#pragma once
// Is an installer signed with the release key? Pure Ed25519 over the installer's bytes, with the
// public half of the key built into the program.

#include <string_view>

namespace orvane::update {

// Standard base64 (with its "=") of the 32-byte public key. Each program links the definition it
// is built with: the release key for the program that ships, the test key for tests. There is no
// way to change or skip it at run time.
std::string_view release_public_key();

// True when `signature_text` (base64 of 64 bytes, white space allowed around it) is a valid
// signature of `message` by `public_key_text`. Any malformed input is simply false.
bool verify_signature(std::string_view public_key_text, std::string_view message,
                      std::string_view signature_text);

// verify_signature with release_public_key(). Safe on any thread.
bool verify_release_signature(std::string_view message, std::string_view signature_text);

}  // namespace orvane::update
