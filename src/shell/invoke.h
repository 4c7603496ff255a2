#pragma once
// The script-side invoke: the shell's own script in the top frame of every page, the messages it
// posts to the native side and the reply envelopes that answer them. Frames that did not get the
// script do not know the per-run key, so their messages are refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"

namespace orvane::shell {

// The name of the script message handler that carries invoke messages.
inline constexpr std::string_view kInvokeHandlerName = "orvane";

// 16 bytes from the system random source as 20 characters of Z85.
std::string make_invoke_key();

// ZeroMQ's Z85; the length must be a multiple of 4 (aborts otherwise: callers pass fixed sizes).
std::string z85_encode(std::span<const std::uint8_t> bytes);

// The shell's script for the top frame, to run at document start before any other script. It
// defines the frozen global `window.__orvaneShell` whose `invoke(command, args)` answers a
// promise; `args` left out is sent as {}.
std::string invoke_script(std::string_view key);

struct InvokeMessage {
    std::string command;
    std::optional<Json> arguments;
};

// Reads `{"k": key, "c": command, "a": arguments}`; refuses anything else and a wrong key.
Result<InvokeMessage> read_invoke_message(std::string_view text, std::string_view key);

// `{"ok":true,"value":"<json_text>"}`: the page resolves with JSON.parse of the value.
std::string reply_resolved(std::string_view json_text);
// `{"ok":false,"error":<value>}`: the page rejects with the value itself.
std::string reply_rejected(const Json& value);

}  // namespace orvane::shell
