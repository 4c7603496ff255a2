#pragma once
// How the engine draws pages, chosen once from what the machine has.

#include <webkit2/webkit2.h>

#include <string>

namespace orvane::shell::gtk {

// Looks at the machine; call once before GTK opens the display.
void choose_drawing();

// Gives a new web view's settings the chosen drawing.
void apply_drawing(WebKitSettings* settings);

// The GL driver the web process is to open before the engine does; empty for none.
std::string gl_driver_to_open_first();

}  // namespace orvane::shell::gtk
