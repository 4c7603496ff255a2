#pragma once
// The offline commands as pages call them: each finds the store (or answers that it could not
// be opened) and the machine's details, then runs its body in offline/. The dispatcher has
// already taken the arguments and checked the local page where a command needs one.

#include <string>

#include "base/json.h"
#include "base/result.h"
#include "main/app_state.h"
#include "shell/shell.h"

namespace orvane::bridge {

// Compact JSON answers.
Result<std::string> offline_status(ApplicationState& state);
Result<std::string> read_offline_snapshot(ApplicationState& state);
Result<std::string> offline_pending(ApplicationState& state);
Result<std::string> offline_create_order(ApplicationState& state, json::Json order);

Result<void> offline_save_data(ApplicationState& state, json::Json data, const std::string& user);
Result<void> offline_mark_sent(ApplicationState& state, const std::string& uid, json::Json result);
Result<void> offline_mark_failed(ApplicationState& state, const std::string& uid, const std::string& message);
Result<void> offline_retry(ApplicationState& state, const std::string& uid);
Result<void> offline_clear(ApplicationState& state);
void offline_banner_ack(ApplicationState& state);

// "mat-mang.html?in=<kind>&ma=<identifier>" for a kind of "may" or "don" and an identifier of
// ASCII letters, digits and hyphens; otherwise "Mã đơn không hợp lệ.".
Result<std::string> offline_print_page(const std::string& kind, const std::string& identifier);
// A print window on that page, which prints the receipt itself.
Result<void> offline_print(shell::App& app, const std::string& kind, const std::string& identifier);

}  // namespace orvane::bridge
