#pragma once
// The two commands behind the update bar: which update is waiting, and installing it.

#include <string>

#include "base/result.h"
#include "shell/shell.h"
#include "update/update_checker.h"

namespace orvane::update {

inline constexpr std::string_view kBadSignature = "Bản cập nhật sai chữ ký, đã bỏ qua.";

// "null", or {"version":…,"notes":[…]} written compact; the installer's path is never sent.
std::string pending_update_json(const PendingSlot& pending);

// Checks the waiting installer once more against a freshly fetched manifest, starts it with
// "/S" "/CHAYLAI" and asks the shell to exit with 0. Every failure is one text and changes
// nothing. Blocks its thread for the file, the manifest and the hash.
Result<void> install_update(shell::App& app, const UpdateSources& sources);

}  // namespace orvane::update
