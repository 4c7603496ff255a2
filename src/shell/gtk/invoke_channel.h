#pragma once
// Calls from pages: the invoke message, its key and permission check, the command handler and
// the one answer each call gets.

#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class GtkApp;
class WebWindow;

// UI thread. `committed_url` is the caller's committed top-level address, the only one that
// says which document sent the message.
void deliver_invoke(GtkApp& app, std::shared_ptr<WebWindow> caller,
                    const std::optional<std::string>& committed_url, JSCValue* message,
                    WebKitScriptMessageReply* reply);

}  // namespace orvane::shell::gtk
