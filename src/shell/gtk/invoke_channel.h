#pragma once
// The WebKit transport of the invoke: a script message handler with reply. The protocol and
// its checks are the neutral shell's (shell/invoke.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class GtkApp;
class WebWindow;

// The name of the script message handler that carries invoke messages.
inline constexpr std::string_view kInvokeHandlerName = "orvane";

// The invoke script for a page of this backend, posting through the message handler.
std::string page_invoke_script(std::string_view key);

// UI thread. `committed_url` is the caller's committed top-level address, the only one that
// says which document sent the message.
void deliver_invoke(GtkApp& app, std::shared_ptr<WebWindow> caller,
                    const std::optional<std::string>& committed_url, JSCValue* message,
                    WebKitScriptMessageReply* reply);

}  // namespace orvane::shell::gtk
