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
#include "os/linux/private_folder.h"

namespace orvane::os {
Result<std::filesystem::path> private_temp_dir(std::string_view name) {
    const std::filesystem::path folder =
        temp_dir() / (std::string(name) + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        if (open_private_folder(folder)) return folder;
    }
    // In a shared /tmp anyone can take the name first, with a folder or a link of their own.
    // A name nobody can guess, made 0700 in one step, still puts the file among the user's
    // temporary files.
    std::string fresh = folder.string() + "-XXXXXX";
    if (::mkdtemp(fresh.data()) == nullptr) return system_failure();
    return std::filesystem::path(fresh);
}

Result<std::filesystem::path> write_private_executable(const std::filesystem::path& folder,
                                                       std::string_view name,
                                                       std::string_view bytes) {
    auto opened = open_private_folder(folder);
    if (!opened) return opened.failure();
    const Fd dir = std::move(opened).value();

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

}  // namespace orvane::os
