#pragma once
// Adopting a spa server: the address the user typed is proven by its release manifest, then
// stored, granted and shown in the main window.

#include <string>

#include "base/result.h"
#include "shell/shell.h"

namespace orvane::bridge {

// Runs on a pool thread: the manifest request blocks it. The adoption itself (settings file,
// grant, main window, closing the caller) runs on the UI thread, and this waits for it, so never
// call this on the UI thread. Answers the adopted origin text. Whether the caller may change the
// server at all is the dispatcher's rule (a local page only), checked before this runs.
Result<std::string> connect_server(shell::App& app, const shell::WindowHandle& caller,
                                   const std::string& address);

}  // namespace orvane::bridge
