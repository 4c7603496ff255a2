#pragma once
// The local pages and the window icon, compiled into the program from giao-dien/ and icons/.
// The source behind these is generated at build time (library orvane_pages).

#include <cstdint>
#include <vector>

#include "shell/shell.h"

namespace orvane {

// The files of giao-dien/, Brotli-compressed.
const shell::EmbeddedPages& embedded_pages();

// The program's window icon as PNG bytes (icons/128x128.png, uncompressed).
const std::vector<std::uint8_t>& application_icon_png();

}  // namespace orvane
