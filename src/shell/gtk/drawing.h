#pragma once
// How the engine draws pages, chosen once from what the machine has.

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Looks at the machine; call once before GTK opens the display.
void choose_drawing();

// Gives a new web view's settings the chosen drawing.
void apply_drawing(WebKitSettings* settings);

}  // namespace orvane::shell::gtk
