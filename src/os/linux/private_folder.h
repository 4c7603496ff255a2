#pragma once
// Folders of this user's alone, looked at through an open handle so that what was checked is
// what is used.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/result.h"
#include "os/files.h"
#include "os/linux/fd.h"

namespace orvane::os {

inline Error system_failure(int error_number = errno) { return fail(system_error_text(error_number)); }

// Opens `folder` without following a link in its last part and checks that it is a real folder
// owned by this user that no one else may enter; the system's text otherwise.
inline Result<Fd> open_private_folder(const std::filesystem::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return system_failure();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return system_failure();
    if (!S_ISDIR(info.st_mode)) return system_failure(ENOTDIR);
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return system_failure(EPERM);
    return fd;
}

}  // namespace orvane::os
