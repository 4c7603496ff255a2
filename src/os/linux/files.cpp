/*
 * Wraps POSIX file calls for the rest of the program. Folders are built ancestors first.
 * replace_file writes a sibling, syncs it, renames it over the target and syncs the folder.
 * create_new_file claims the first free numbered name. read_regular_file reads without blocking,
 * up to a byte cap. Failures are reported as the generic-category text of errno.
 */
#include "os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "os/linux/fd.h"

namespace orvane::os {

std::string system_error_text(int error_number) {
    return std::generic_category().message(error_number);
}

Result<void> create_directories(const std::filesystem::path& directory, bool private_to_user) {
    // An empty path succeeds and creates nothing.
    if (directory.empty()) return {};
    std::error_code ec;
    // A folder that already exists succeeds as is; private_to_user does not tighten its mode.
    if (std::filesystem::is_directory(directory, ec)) return {};
    // The recursion ends at the root, where parent_path of "/" is "/" itself.
    if (auto parent = directory.parent_path(); !parent.empty() && parent != directory) {
        if (auto made = create_directories(parent, private_to_user); !made) return made;
    }
    // EEXIST is tolerated because another process may create the folder at the same moment. The
    // check below then rejects a non-folder of that name with ENOTDIR.
    if (::mkdir(directory.c_str(), private_to_user ? 0700 : 0755) != 0 && errno != EEXIST) {
        return fail(system_error_text(errno));
    }
    if (!std::filesystem::is_directory(directory, ec)) return fail(system_error_text(ENOTDIR));
    return {};
}

Result<void> replace_file(const std::filesystem::path& path, const std::filesystem::path& sibling,
                          std::string_view bytes, WriteOptions options) {
    // errno is read when the lambda is called, so it must be called right after the call that
    // failed.
    const auto write_failure = [&options] {
        return fail(std::string(options.write_failure_lead) + system_error_text(errno));
    };
    const auto parent = path.parent_path();
    if (auto made = create_directories(parent, options.private_to_user); !made) {
        return fail(std::string(options.folder_failure_lead) + made.error());
    }
    const mode_t mode = options.private_to_user ? 0600 : 0644;
    // O_TRUNC reuses a sibling left by an earlier failed write. open's mode applies only on
    // creation, hence the fchmod for a sibling that already existed.
    Fd fd(::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.get() < 0) return write_failure();
    if (options.private_to_user) ::fchmod(fd.get(), mode);
    if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return write_failure();
    // Closed by hand so a close error counts as a failed write. release keeps Fd from closing the
    // descriptor a second time.
    if (::close(fd.release()) != 0) return write_failure();
    if (::rename(sibling.c_str(), path.c_str()) != 0) return write_failure();
    // Without this the rename itself may not survive a power cut.
    Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed folder sync is not reported; the replacement has already happened.
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

Result<std::filesystem::path> create_new_file(const std::filesystem::path& folder,
                                              std::string_view name) {
    if (auto made = create_directories(folder, false); !made) return made.failure();
    const std::string_view::size_type dot = name.rfind('.');
    // dot > 0 means ".profile" has no extension. "a.tar.gz" splits into "a.tar" and ".gz", so its
    // first retry is "a.tar (1).gz".
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
    for (int number = 0; number < 10000; ++number) {
        std::string candidate(stem);
        if (number > 0) candidate += " (" + std::to_string(number) + ")";
        candidate += extension;
        const std::filesystem::path path = folder / candidate;
        // O_EXCL: a name that exists, even as a dangling link, is never opened.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Any error other than a taken name ends the search at once.
        if (errno != EEXIST) return fail(system_error_text(errno));
    }
    return fail(system_error_text(EEXIST));
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // Only bad() counts as a failure; the fail and eof states that end a normal read do not.
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes) {
    // Non-blocking, so that opening a pipe does not wait for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // A file already larger than the cap is rejected before any read.
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return std::nullopt;
    // The file may grow while it is read: one byte past the cap tells.
    std::string bytes(max_bytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // With a cap of 4096, a file that grows to 5000 bytes during the read fills 4097 bytes and is
    // rejected.
    if (filled > max_bytes) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

}  // namespace orvane::os
