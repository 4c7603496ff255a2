#pragma once
// The script-side invoke: the shell's own script in the top frame of every page, the messages its
// channel sends to the native side, the checks each message passes before a command sees it, and
// the reply envelopes that answer it. A backend supplies only the transport: a script expression
// for the page side, and for each call the calling document's address, a ReplyChannel and the
// message text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

// The shell's script for the top frame (shell/invoke.js), to run at document start before any
// other script. It defines the frozen global `window.__orvaneShell` whose `invoke(command, args)`
// answers a promise; `args` left out is sent as {}. `transport` is the backend's script
// expression that evaluates to a function posting one message text and answering a promise of
// the reply envelope; when it evaluates to anything else the page gets no invoke.
std::string invoke_script(std::string_view transport);

// `{"ok":true,"value":<json_text>}`: the page resolves with the value.
std::string reply_resolved(std::string_view json_text);
// `{"ok":false,"error":<value>}`: the page rejects with the value itself.
std::string reply_rejected(const Json& value);
// `{"ok":false}`: the call ended without an answer; the page's script says so in its words.
std::string reply_unanswered();

// The transport's end of one call: hands one reply envelope to the page's promise. The shell
// calls send() at most once, from any thread; a channel dropped unsent leaves nothing behind.
class ReplyChannel {
public:
    virtual ~ReplyChannel() = default;
    virtual void send(std::string envelope) = 0;
};

// The pages' calls of one application, from their arrival to the handler. UI thread only.
class InvokeDelivery {
public:
    // The permission check, the program's handler, and the application the handler gets (late
    // answers are posted to its UI thread). What it refers to lives as long as the application:
    // a large message is read later.
    InvokeDelivery(PermissionAuthority& authority, std::function<bool(Call)> handle, App& app);
    ~InvokeDelivery();
    InvokeDelivery(const InvokeDelivery&) = delete;
    InvokeDelivery& operator=(const InvokeDelivery&) = delete;

    // One message from the top-level document at `document_url` shown in `caller`: read and
    // checked, refused when that address is not of the origin `caller` committed (the address
    // comes with the message; the window's own record decides), refused by the permission
    // authority (a name that is no command of ours never reaches the handler), or handed to
    // the handler with a responder; a responder dropped unanswered rejects. Every call is
    // answered exactly once. A message above kLargeInvokeMessageBytes is read on a blocking
    // worker; a window's calls still reach the handler in the order they came, so that a data
    // package read on a worker is not overtaken by a small call sent after it.
    void deliver(std::string text, WindowHandle caller, std::string document_url,
                 std::shared_ptr<ReplyChannel> channel);

private:
    class CallOrder;
    // Runs `hand_over` in its turn among the calls of `window`.
    void in_turn(const std::shared_ptr<CallOrder>& order, const Window* window,
                 std::uint64_t turn, std::function<void()> hand_over);

    PermissionAuthority& authority_;
    std::function<bool(Call)> handle_;
    App& app_;
    // The windows with calls in flight.
    std::map<const Window*, std::shared_ptr<CallOrder>> orders_;
};

}  // namespace orvane::shell
