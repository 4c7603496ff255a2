#include "os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "os/engine_environment.h"
#include "os/files.h"
#include "os/linux/fd.h"
#include "os/linux/private_folder.h"

// Linux 6.3 wants a memfd that is to be executed to say so; older kernels refuse the flag.
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

namespace orvane::os {
namespace {

// Where the held program sits in the started process, and the name it is started by there.
constexpr int kProgramFd = 3;
constexpr char kProgramPath[] = "/proc/self/fd/3";

// An anonymous in-memory file that can be sealed, away from the descriptors the started
// program's own will take.
Result<Fd> make_memory_file(const std::string& name) {
    int raw = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (raw < 0 && errno == EINVAL) raw = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (raw < 0) return system_failure();
    Fd first(raw);
    if (first.get() > kProgramFd) return first;
    Fd moved(::fcntl(first.get(), F_DUPFD_CLOEXEC, kProgramFd + 1));
    if (moved.get() < 0) return system_failure();
    return moved;
}

bool copy_all(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!write_all(to, std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
    }
}

}  // namespace

struct HeldProgram::State {
    explicit State(Fd held) : fd(std::move(held)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (map != nullptr) ::munmap(map, size);
    }

    Fd fd;  // sealed: no write, no change of size, no new seal
    void* map = nullptr;
    std::size_t size = 0;
    std::string name;  // what the program is told its name is
};

HeldProgram::HeldProgram(std::unique_ptr<State> state) : state_(std::move(state)) {}
HeldProgram::HeldProgram(HeldProgram&&) noexcept = default;
HeldProgram& HeldProgram::operator=(HeldProgram&&) noexcept = default;
HeldProgram::~HeldProgram() = default;

std::string_view HeldProgram::bytes() const {
    if (state_->map == nullptr) return {};
    return {static_cast<const char*>(state_->map), state_->size};
}

Result<HeldProgram> hold_program(const std::filesystem::path& path) {
    auto folder = open_private_folder(path.parent_path());
    if (!folder) return folder.failure();
    const Fd file(::openat(folder->get(), path.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return system_failure();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return system_failure();
    if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
    if (!S_ISREG(info.st_mode)) return system_failure(EACCES);
    if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) return system_failure(EPERM);

    auto memory = make_memory_file(path.filename().string());
    if (!memory) return memory.failure();
    auto state = std::make_unique<HeldProgram::State>(std::move(memory).value());
    const int fd = state->fd.get();
    // The file's own permission decides whether it may run, as it would for the file itself.
    if (!copy_all(file.get(), fd) || ::fchmod(fd, info.st_mode & 0700) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        return system_failure();
    }
    struct stat held {};
    if (::fstat(fd, &held) != 0) return system_failure();
    state->size = static_cast<std::size_t>(held.st_size);
    if (state->size > 0) {
        void* map = ::mmap(nullptr, state->size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) return system_failure();
        state->map = map;
    }
    state->name = path.string();
    return HeldProgram(std::move(state));
}

Result<void> HeldProgram::start(const std::vector<std::string>& arguments) const {
    std::string name = state_->name;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{name.data()};
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The child opens the held content anew at kProgramFd and closes everything above it. A
    // script's interpreter opens the script by kProgramPath after the start, so for a script
    // that descriptor stays open; any other program is loaded before it closes.
    const bool script = bytes().starts_with("#!");
    const std::string source = "/proc/self/fd/" + std::to_string(state_->fd.get());
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    sigset_t every;
    sigset_t none;
    sigfillset(&every);
    sigemptyset(&none);
    int error = ::posix_spawn_file_actions_addopen(&actions, kProgramFd, source.c_str(),
                                                   O_RDONLY | (script ? 0 : O_CLOEXEC), 0);
    if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, kProgramFd + 1);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(&attributes, &every);
    if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0) {
        error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    // The installer is the user's program, not the engine's.
    std::vector<std::string> environment = outside_environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (error == 0) {
        error = ::posix_spawn(&child, kProgramPath, &actions, &attributes, argv.data(), envp.data());
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return fail(system_error_text(error));
    return {};
}

}  // namespace orvane::os
