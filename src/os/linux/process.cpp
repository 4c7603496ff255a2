#include "os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Where the held program sits in the started process, and the name a script's interpreter
// reads it by there.
constexpr int kProgramFd = 3;
constexpr char kProgramPath[] = "/proc/self/fd/3";

// `fd` moved away from the descriptors the started program's own will take.
Result<Fd> above_program_fd(Fd fd) {
    if (fd.get() > kProgramFd) return fd;
    Fd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, kProgramFd + 1));
    if (moved.get() < 0) return system_failure();
    return moved;
}

// Copies the first `size` bytes of `from` (fewer when it is shorter by now) to `to`; reads from
// the start whatever was read before. The count copied, or -1 with errno.
long long copy_start(int from, int to, std::size_t size) {
    char buffer[1 << 16];
    std::size_t copied = 0;
    while (copied < size) {
        const ssize_t n = ::pread(from, buffer, std::min(sizeof buffer, size - copied),
                                  static_cast<off_t>(copied));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        if (!write_all(to, std::string_view(buffer, static_cast<std::size_t>(n)))) return -1;
        copied += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(copied);
}

// An anonymous in-memory copy, sealed against every change.
Result<Fd> sealed_copy(int from, std::size_t size, mode_t mode, const std::string& name) {
    int raw = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (raw < 0 && errno == EINVAL) raw = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (raw < 0) return system_failure();
    Fd copy(raw);
    // The file's own permission decides whether it may run, as it would for the file itself.
    if (copy_start(from, copy.get(), size) < 0 || ::fchmod(copy.get(), mode) != 0 ||
        ::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        return system_failure();
    }
    return copy;
}

// A copy in the private folder `dir`, open read-only once nothing has it open for writing, its
// name removed: no one else can open it again to change it.
Result<Fd> nameless_copy(int dir, int from, std::size_t size, mode_t mode) {
    auto created = create_unique_file(dir, mode);
    if (!created) return created.failure();
    const std::string name = std::move(created->name);
    const auto failed = [&](int error) {
        ::unlinkat(dir, name.c_str(), 0);
        return system_failure(error);
    };
    struct stat written {};
    {
        const Fd writer = std::move(created->fd);
        if (copy_start(from, writer.get(), size) < 0 || ::fchmod(writer.get(), mode) != 0 ||
            ::fstat(writer.get(), &written) != 0) {
            return failed(errno);
        }
    }
    Fd copy(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (copy.get() < 0) return failed(errno);
    struct stat opened {};
    if (::fstat(copy.get(), &opened) != 0) return failed(errno);
    if (opened.st_dev != written.st_dev || opened.st_ino != written.st_ino) return failed(EEXIST);
    if (::unlinkat(dir, name.c_str(), 0) != 0) return failed(errno);
    return copy;
}

Result<Fd> held_copy(int dir, int from, std::size_t size, mode_t mode, const std::string& name,
                     bool sealed_memory) {
    if (sealed_memory) {
        // A kernel may refuse executable memory files (vm.memfd_noexec=2).
        if (auto sealed = sealed_copy(from, size, mode, name)) return sealed;
    }
    return nameless_copy(dir, from, size, mode);
}

// In the child, between fork and exec: only calls that are safe there. Puts the program at
// kProgramFd (closed by the exec unless a script's interpreter needs it), lets no other
// descriptor through, sets every signal it may to the default, blocks none, and runs the
// program; tells `report` the error when it cannot.
[[noreturn]] void start_in_child(int program, bool script, char* const argv[], char* const envp[],
                                 int report) {
    bool ready = ::dup2(program, kProgramFd) == kProgramFd &&
                 (script || ::fcntl(kProgramFd, F_SETFD, FD_CLOEXEC) == 0) &&
                 ::close_range(kProgramFd + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
    if (ready) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        // Refused for SIGKILL, SIGSTOP and the C library's own two: those stay as they are.
        for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A script's interpreter gets the path it opens the script by; any other program is
        // started from the descriptor itself, which needs no /proc.
        if (script) {
            ::execve(kProgramPath, argv, envp);
        } else {
            ::fexecve(kProgramFd, argv, envp);
        }
    }
    const int error = errno;
    [[maybe_unused]] const ssize_t told = ::write(report, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

struct HeldProgram::State {
    explicit State(Fd held) : fd(std::move(held)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (map != nullptr) ::munmap(map, size);
    }

    Fd fd;  // read-only: sealed memory, or a file whose name is gone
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

Result<HeldProgram> hold_program(const std::filesystem::path& path, std::size_t max_bytes,
                                 bool sealed_memory) {
    auto folder = open_private_folder(path.parent_path());
    if (!folder) return folder.failure();
    // Without O_NONBLOCK a pipe put in the file's place would hold the caller until a writer
    // comes.
    const Fd file(::openat(folder->get(), path.filename().c_str(),
                           O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return system_failure();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return system_failure();
    if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
    if (!S_ISREG(info.st_mode)) return system_failure(EACCES);
    if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) return system_failure(EPERM);
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return system_failure(EFBIG);
    const auto size = static_cast<std::size_t>(info.st_size);
    const mode_t mode = info.st_mode & 0700;

    auto copy = held_copy(folder->get(), file.get(), size, mode, path.filename().string(),
                          sealed_memory);
    if (!copy) return copy.failure();
    auto held = above_program_fd(std::move(copy).value());
    if (!held) return held.failure();
    auto state = std::make_unique<HeldProgram::State>(std::move(held).value());
    struct stat copied {};
    if (::fstat(state->fd.get(), &copied) != 0) return system_failure();
    state->size = static_cast<std::size_t>(copied.st_size);
    if (state->size > 0) {
        void* map = ::mmap(nullptr, state->size, PROT_READ, MAP_PRIVATE, state->fd.get(), 0);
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
    // The installer is the user's program, not the engine's.
    std::vector<std::string> environment = outside_environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const bool script = bytes().starts_with("#!");

    // Closed on the exec: the child writes to it only when the program cannot start.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return system_failure();
    const Fd from_child(ends[0]);
    auto moved = above_program_fd(Fd(ends[1]));
    if (!moved) return moved.failure();
    Fd to_parent = std::move(moved).value();

    // No handler of this process may run in the child before its signals are reset.
    sigset_t every;
    sigset_t previous;
    sigfillset(&every);
    ::pthread_sigmask(SIG_SETMASK, &every, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        start_in_child(state_->fd.get(), script, argv.data(), envp.data(), to_parent.get());
    }
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) return system_failure(fork_error);
    ::close(to_parent.release());

    int error = 0;
    ssize_t n;
    do {
        n = ::read(from_child.get(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof error)) return {};
    ::waitpid(child, nullptr, 0);
    return system_failure(error);
}

}  // namespace orvane::os
