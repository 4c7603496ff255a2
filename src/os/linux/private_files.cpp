#include "os/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/crypto.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/linux/fd.h"

namespace orvane::os {
namespace {

Error system_failure(int error_number = errno) { return fail(system_error_text(error_number)); }

// A folder of this user's own that no one else can enter, looked at through its open handle.
Result<void> check_private(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return system_failure();
    if (!S_ISDIR(info.st_mode)) return system_failure(ENOTDIR);
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return system_failure(EPERM);
    return {};
}

// Opens a folder without following a link in its last part.
int open_folder(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

Result<std::filesystem::path> private_temp_dir(std::string_view name) {
    const std::filesystem::path folder =
        temp_dir() / (std::string(name) + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_failure();
    const Fd fd(open_folder(folder));
    if (fd.get() < 0) return system_failure();
    if (auto checked = check_private(fd.get()); !checked) return fail(checked.error());
    return folder;
}

Result<std::filesystem::path> write_private_executable(const std::filesystem::path& folder,
                                                       std::string_view name,
                                                       std::string_view bytes) {
    const Fd dir(open_folder(folder));
    if (dir.get() < 0) return system_failure();
    if (auto checked = check_private(dir.get()); !checked) return fail(checked.error());

    const std::string target(name);
    const std::string sibling = target + ".tam";
    // A sibling left by a crash is ours (the folder is): clear it, then create it afresh.
    if (::unlinkat(dir.get(), sibling.c_str(), 0) != 0 && errno != ENOENT) return system_failure();
    const int raw = ::openat(dir.get(), sibling.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (raw < 0) return system_failure();
    {
        const Fd file(raw);
        if (::fchmod(file.get(), 0700) != 0 || !write_all(file.get(), bytes) ||
            ::fsync(file.get()) != 0) {
            const int error = errno;
            ::unlinkat(dir.get(), sibling.c_str(), 0);
            return system_failure(error);
        }
    }
    if (::renameat(dir.get(), sibling.c_str(), dir.get(), target.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(dir.get(), sibling.c_str(), 0);
        return system_failure(error);
    }
    ::fsync(dir.get());
    return folder / target;
}

SecretFileOutcome read_secret_file(const std::filesystem::path& path, std::size_t max_bytes,
                                   std::vector<std::uint8_t>& bytes) {
    // Reserved up front: a vector that grows would leave copies of the secret behind.
    bytes.clear();
    bytes.reserve(max_bytes + 1);
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return {errno == ENOENT ? SecretFileRead::missing : SecretFileRead::failed, errno};
    }
    bytes.resize(max_bytes + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error_number = errno;
            crypto::wipe(bytes);
            bytes.clear();
            return {SecretFileRead::failed, error_number};
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return {SecretFileRead::ok};
}

Result<std::string> read_file_no_follow(const std::filesystem::path& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return system_failure();
    std::string bytes;
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_failure();
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace orvane::os
