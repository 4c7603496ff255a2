#pragma once
// Downloads: every one the engine starts is put to the window's download handler, which gives
// the file to write or cancels it. Left to itself the engine would save anything a frame sends,
// under any name, and lose a same-named file when the download fails.

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class GtkApp;

void watch_downloads(GtkApp& app, WebKitWebContext* context);

}  // namespace orvane::shell::gtk
