#pragma once
// Starting another program.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace orvane::os {

// Starts `program` with `arguments` (after its own name), this process's environment, current
// folder and standard streams, and lets it run on alone: nobody waits for it. The system's text
// when it cannot be started.
Result<void> start_process(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments);

}  // namespace orvane::os
