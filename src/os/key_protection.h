#pragma once
// Data protection bound to the current user on this machine: the counterpart of the Windows
// user-bound data protection. A per-user wrapping secret in the user's config folder seals the
// data, with the machine identifier and the user id as associated data, so a blob copied to
// another user or machine does not open.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::os {

// Seals `data`, creating the wrapping secret on first use. Both functions answer "Không mở được
// khoá dữ liệu của máy: " and a system text on failure.
Result<std::vector<std::uint8_t>> protect_data(std::span<const std::uint8_t> data);

// Opens a blob made by protect_data. Never creates a secret: a missing secret means the blob
// cannot be opened.
Result<std::vector<std::uint8_t>> unprotect_data(std::span<const std::uint8_t> blob);

// The same two with the binding given, so tests can act as another machine or user.
Result<std::vector<std::uint8_t>> protect_data(std::span<const std::uint8_t> data, std::string_view binding);
Result<std::vector<std::uint8_t>> unprotect_data(std::span<const std::uint8_t> blob, std::string_view binding);

// Machine identifier and user id, as protect_data binds them.
std::string protection_binding();

// What can be said about the wrapping secret without changing anything.
enum class SecretState { missing, present, unreadable };
SecretState protection_secret_state();

}  // namespace orvane::os
