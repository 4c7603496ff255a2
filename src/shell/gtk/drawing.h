#pragma once
// How the engine draws pages, chosen once from what the machine has.

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Looks at the machine; call once before GTK opens the display.
void choose_drawing();

// Where the machine draws in software, starts opening the GL driver that the engine's first view
// is going to open on the UI thread (and the web process to wait for): on a thread of its own,
// while the engine starts, so that it is loaded and linked by then. Call once the display is open.
void open_gl_driver_early();

// Gives a new web view's settings the chosen drawing.
void apply_drawing(WebKitSettings* settings);

}  // namespace orvane::shell::gtk
