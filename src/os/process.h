#pragma once
// Starting another program.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvane::os {

// A program file read once and held where nothing can change it any more: what `start` runs is
// exactly `bytes()`, whatever happens to the file afterwards.
class HeldProgram {
public:
    struct State;
    explicit HeldProgram(std::unique_ptr<State> state);
    HeldProgram(HeldProgram&&) noexcept;
    HeldProgram& operator=(HeldProgram&&) noexcept;
    ~HeldProgram();

    std::string_view bytes() const;

    // Starts the program with `arguments` (after its own name), this process's environment and
    // current folder, and lets it run on alone: nobody waits for it. It gets the standard
    // streams and nothing else of this process: no other open file, no signal blocked, every
    // signal handled the default way but the C library's own two (32 and 33), which no program
    // may set: they start as this process got them, ignored when it was itself started by the C
    // library's posix_spawn. The system's text when it cannot be started.
    Result<void> start(const std::vector<std::string>& arguments) const;

private:
    std::unique_ptr<State> state_;
};

// Reads the program at `path`: a file of this user's own, not a link, in a folder of this
// user's alone (owned by the user, closed to everyone else, not a link). The file is opened
// without waiting on it, and anything but a regular file is refused before it is read; so is a
// file larger than `max_bytes`, and one that grows while it is read is cut at the size it had
// when opened. The copy is a sealed file in memory; where the system allows no executable one,
// a file of its own beside the program, whose name is removed before it is read back, so that
// no one else can open it (`sealed_memory` false goes there at once). The system's text when the
// file cannot be read or the folder or file is not the user's alone.
Result<HeldProgram> hold_program(const std::filesystem::path& path, std::size_t max_bytes,
                                 bool sealed_memory = true);

}  // namespace orvane::os
