#pragma once
// Printing a web view's page: silently to a named or the default printer, or through the
// engine's own print dialog.

#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace orvane::shell::gtk {

// UI thread. `done` runs once on the UI thread with the job's outcome.
Result<void> start_print(WebKitWebView* view, GtkWindow* parent, const PrintRequest& request,
                         std::function<void(Result<void>)> done);

}  // namespace orvane::shell::gtk
