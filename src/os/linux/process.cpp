#include "os/process.h"

#include <spawn.h>

#include "os/files.h"

extern char** environ;

namespace orvane::os {

Result<void> start_process(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    const int error = ::posix_spawn(&child, name.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) return fail(system_error_text(error));
    return {};
}

}  // namespace orvane::os
