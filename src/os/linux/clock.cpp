/*
 * Reads the realtime clock in whole seconds; a failed read or a pre-1970 reading gives 0.
 */
#include "os/clock.h"

#include <time.h>

namespace orvane::os {

std::uint64_t now_unix_seconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec);
}

}  // namespace orvane::os
