#pragma once
// Folders of this user's alone, looked at through an open handle so that what was checked is
// what is used.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "base/result.h"
#include "os/files.h"
#include "os/linux/fd.h"
#include "os/random.h"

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

struct UniqueFile {
    Fd fd;             // open for writing
    std::string name;  // within the folder
};

// A new empty file of mode `mode` in the folder `dir`, under a name of its own that no other
// writer, another copy of this program included, can have chosen: ".tam-" and random letters.
// Never opened through a link or over a file that is there.
inline Result<UniqueFile> create_unique_file(int dir, mode_t mode) {
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint8_t random[12];
        if (auto filled = random_bytes(random); !filled) return filled.failure();
        std::string name = ".tam-";
        for (const std::uint8_t byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
        const int fd =
            ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return UniqueFile{Fd(fd), std::move(name)};
        if (errno != EEXIST) return system_failure();
    }
    return system_failure(EEXIST);
}

}  // namespace orvane::os
