/*
 * Fills the whole span from the kernel's getrandom, asking again for the rest after a short or
 * interrupted call; an empty span returns at once.
 */
#include "os/random.h"

#include <sys/random.h>

#include <cerrno>

#include "os/files.h"

namespace orvane::os {

Result<void> random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(system_error_text(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace orvane::os
