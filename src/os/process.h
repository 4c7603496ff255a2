#pragma once
// Starting another program.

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
    // streams and nothing else of this process: no other open file, every signal handled the
    // default way, none blocked. The system's text when it cannot be started.
    Result<void> start(const std::vector<std::string>& arguments) const;

private:
    std::unique_ptr<State> state_;
};

// Reads the program at `path`: a file of this user's own, not a link, in a folder of this
// user's alone (owned by the user, closed to everyone else, not a link). The system's text when
// the file cannot be read or the folder or file is not the user's alone.
Result<HeldProgram> hold_program(const std::filesystem::path& path);

}  // namespace orvane::os
