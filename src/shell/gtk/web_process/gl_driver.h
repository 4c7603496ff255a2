#pragma once
// Mesa's software GL driver, opened by the program's part in the web process before the engine
// opens it.

namespace orvane::shell::gtk {

// Opens the driver file `driver` ("" for none) with its own libraries first in its lookups,
// unless anything is preloaded into the process or the user has set GL variables of their own.
// Call before the engine opens its display.
void open_gl_driver_first(const char* driver);

}  // namespace orvane::shell::gtk
