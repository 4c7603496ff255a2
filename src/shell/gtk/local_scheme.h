#pragma once
// The local origin orvane://localhost/, answered from the embedded pages.

#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace orvane::shell::gtk {

// `pages` must outlive the context.
void register_local_scheme(WebKitWebContext* context, const EmbeddedPages& pages);

}  // namespace orvane::shell::gtk
