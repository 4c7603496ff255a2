#pragma once
// The script that gives every top-level page the OrvaneDesktop object, carried inside the program.

#include <string>

namespace orvane::bridge {

// The bridge script with the program's version in place of its placeholder.
std::string bridge_script();

}  // namespace orvane::bridge
