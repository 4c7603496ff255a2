#include "os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "os/linux/fd.h"

namespace orvane::os {

std::string system_error_text(int error_number) {
    return std::generic_category().message(error_number);
}

std::optional<std::string> create_directories(const std::filesystem::path& directory,
                                              bool private_to_user) {
    if (directory.empty()) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_directory(directory, ec)) return std::nullopt;
    if (auto parent = directory.parent_path(); !parent.empty() && parent != directory) {
        if (auto failure = create_directories(parent, private_to_user)) return failure;
    }
    if (::mkdir(directory.c_str(), private_to_user ? 0700 : 0755) != 0 && errno != EEXIST) {
        return system_error_text(errno);
    }
    if (!std::filesystem::is_directory(directory, ec)) return system_error_text(ENOTDIR);
    return std::nullopt;
}

std::optional<WriteFailure> replace_file(const std::filesystem::path& path,
                                         const std::filesystem::path& sibling,
                                         std::string_view bytes, WriteOptions options) {
    const auto parent = path.parent_path();
    if (auto failure = create_directories(parent, options.private_to_user)) {
        return WriteFailure{WriteStage::create_directory, *failure};
    }
    const mode_t mode = options.private_to_user ? 0600 : 0644;
    Fd fd(::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.get() < 0) return WriteFailure{WriteStage::write, system_error_text(errno)};
    if (options.private_to_user) ::fchmod(fd.get(), mode);
    if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        return WriteFailure{WriteStage::write, system_error_text(errno)};
    }
    if (::close(fd.release()) != 0) return WriteFailure{WriteStage::write, system_error_text(errno)};
    if (::rename(sibling.c_str(), path.c_str()) != 0) {
        return WriteFailure{WriteStage::rename, system_error_text(errno)};
    }
    // Without this the rename itself may not survive a power cut.
    Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return std::nullopt;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

}  // namespace orvane::os
