#pragma once
// Threads that need more than the standard library lets one ask for.

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace orvane::os {

// Runs `body` on a new thread named `name` with a stack of `stack_bytes` and waits for it to
// end. The system's text when the thread cannot be made (then `body` has not run).
Result<void> run_on_own_stack(std::size_t stack_bytes, const std::string& name,
                              const std::function<void()>& body);

}  // namespace orvane::os
