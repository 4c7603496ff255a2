#pragma once
// The WebKit transport of the invoke: the program's part in the web process sends each call as a
// user message to the page's own view, which answers it. The protocol and its checks are the
// neutral shell's (shell/invoke.h).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "base/result.h"
#include "shell/invoke.h"

namespace orvane::shell::gtk {

class GtkApp;
class WebWindow;

// The folder of the program's part for the engine's web process; fails when the program was
// installed without it, since no page could call the program then.
Result<std::filesystem::path> find_web_process_part();

// Has the engine load the part from `folder` into every web process of `context`.
void load_web_process_part(WebKitWebContext* context, const std::filesystem::path& folder);

// The invoke script for a page of this backend, calling through the web process part.
std::string page_invoke_script();

// UI thread. The message names the document that sent it, which the window may have left since.
// False when the message is not a call.
bool deliver_invoke(GtkApp& app, std::shared_ptr<WebWindow> caller, WebKitUserMessage* message);

}  // namespace orvane::shell::gtk
