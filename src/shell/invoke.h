#pragma once
// The script-side invoke: the shell's own script in the top frame of every page, the messages it
// posts to the native side, the checks each message passes before a command sees it, and the
// reply envelopes that answer it. Frames that did not get the script do not know the per-run
// key, so their messages are refused. A backend supplies only the transport: a script
// expression for the page side, and a ReplyChannel plus the message text for each call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/permissions.h"
#include "shell/shell.h"

namespace orvane::shell {

// The largest message read. The largest a page sends on purpose is a data package; anything
// above this is refused before it is parsed.
inline constexpr std::size_t kMaxInvokeMessageBytes = 64 * 1024 * 1024;

// A message larger than this is read on a worker: the window keeps answering while a data
// package is read.
inline constexpr std::size_t kLargeInvokeMessageBytes = 1024 * 1024;

// 16 bytes from the system random source as 20 characters of Z85.
std::string make_invoke_key();

// ZeroMQ's Z85; the length must be a multiple of 4 (aborts otherwise: callers pass fixed sizes).
std::string z85_encode(std::span<const std::uint8_t> bytes);

// The shell's script for the top frame, to run at document start before any other script. It
// defines the frozen global `window.__orvaneShell` whose `invoke(command, args)` answers a
// promise; `args` left out is sent as {}. `transport` is the backend's script expression that
// evaluates to a function posting one message text and answering a promise of the reply text;
// when it evaluates to anything else the page gets no invoke.
std::string invoke_script(std::string_view key, std::string_view transport);

struct InvokeMessage {
    std::string command;
    std::optional<Json> arguments;
};

// Reads `{"k": key, "c": command, "a": arguments}` as the script writes it, key first. The size
// and the key are checked before anything is parsed; nesting deeper than the JSON readers'
// limit (127) is refused. Refuses anything else and a wrong key.
Result<InvokeMessage> read_invoke_message(std::string_view text, std::string_view key);

// `{"ok":true,"value":"<json_text>"}`: the page resolves with JSON.parse of the value.
std::string reply_resolved(std::string_view json_text);
// `{"ok":false,"error":<value>}`: the page rejects with the value itself.
std::string reply_rejected(const Json& value);

// The transport's end of one call: hands one reply envelope to the page's promise. The shell
// calls send() at most once, from any thread; a channel dropped unsent leaves nothing behind.
class ReplyChannel {
public:
    virtual ~ReplyChannel() = default;
    virtual void send(std::string envelope) = 0;
};

// Where a delivered message goes: the per-run key, the permission check, the program's
// handler, and the application the handler gets (late answers are posted to its UI thread).
// What it refers to lives as long as the application: a large message is read later.
struct InvokeRoute {
    std::string_view key;
    PermissionAuthority& authority;
    std::function<bool(Call)> handle;
    App& app;
};

// UI thread. One page message from `caller`, whose committed top-level address is
// `committed_url`: read and checked, refused by the permission authority, or handed to the
// handler with a responder; a command nobody handles is answered "not found", and a responder
// dropped unanswered rejects with a text of its own. Every call is answered exactly once. The
// size and the key are checked at once; a message above kLargeInvokeMessageBytes is then read
// on a blocking worker and handed over later on the UI thread, so a small call sent after it
// may be handled first.
void deliver_invoke(const InvokeRoute& route, std::string text, WindowHandle caller,
                    const std::optional<std::string>& committed_url,
                    std::shared_ptr<ReplyChannel> channel);

}  // namespace orvane::shell
