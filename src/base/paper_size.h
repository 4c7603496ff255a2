#pragma once
// A sheet or roll size, as the print system names it and the web engine lays pages out on it.

#include <string>

namespace orvane {

// Millimetres, portrait.
struct PaperSize {
    std::string name;
    double width_mm = 0;
    double height_mm = 0;
};

}  // namespace orvane
