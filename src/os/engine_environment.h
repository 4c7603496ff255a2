#pragma once
// The web engine's processes start with this program's environment. Variables set here for
// them stay out of the programs started for the user (the installer, the browser), which get
// the environment as this program was started with it.

#include <string>
#include <vector>

namespace orvane::os {

// Sets `name` to `value` for this process and the engine's, unless the user has set it. Call
// before any other thread starts.
void set_for_engine(const char* name, const std::string& value);

// Sets `name` to `value` for this process alone, unless the user has set it. The engine's
// processes start with it all the same: their part of this program takes it back
// (here_only_variables) before the engine reads it. Call before any other thread starts.
void set_here_only(const char* name, const std::string& value);

// The names set_here_only has set.
std::vector<std::string> here_only_variables();

// The names set_for_engine and set_here_only have set.
std::vector<std::string> own_variables();

// This process's environment ("NAME=value") without the variables it set itself.
std::vector<std::string> outside_environment();

}  // namespace orvane::os
