#include "os/private_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "base/crypto.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/linux/fd.h"
#include "os/linux/private_folder.h"

namespace orvane::os {
namespace {

// A folder `base`/`taken`-XXXXXX of this user's alone that an earlier run made because `taken`
// was not ours; none when there is no such folder.
std::optional<std::filesystem::path> earlier_fresh_folder(const std::filesystem::path& base,
                                                          const std::string& taken) {
    DIR* listing = ::opendir(base.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> found;
    const std::string prefix = taken + "-";
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        if (open_private_folder(base / name)) {
            found = base / name;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

}  // namespace

Result<std::filesystem::path> private_temp_dir(std::string_view name) {
    const std::filesystem::path base = temp_dir();
    const std::string plain = std::string(name) + std::to_string(::geteuid());
    const std::filesystem::path folder = base / plain;
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        if (open_private_folder(folder)) return folder;
    }
    // In a shared /tmp anyone can take the name first, with a folder or a link of their own.
    // A name nobody can guess, made 0700 in one step, still puts the file among the user's
    // temporary files; the one an earlier run made serves again, so that they do not pile up.
    if (auto earlier = earlier_fresh_folder(base, plain)) return *earlier;
    std::string fresh = folder.string() + "-XXXXXX";
    if (::mkdtemp(fresh.data()) == nullptr) return system_failure();
    return std::filesystem::path(fresh);
}

Result<void> check_private_file_name(const std::filesystem::path& folder, std::string_view name) {
    auto opened = open_private_folder(folder);
    if (!opened) return opened.failure();
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return system_failure(EINVAL);
    }
    const long longest = ::fpathconf(opened->get(), _PC_NAME_MAX);
    if (name.size() > static_cast<std::size_t>(longest > 0 ? longest : NAME_MAX)) {
        return system_failure(ENAMETOOLONG);
    }
    return {};
}

Result<std::filesystem::path> write_private_executable(const std::filesystem::path& folder,
                                                       std::string_view name,
                                                       std::string_view bytes) {
    auto opened = open_private_folder(folder);
    if (!opened) return opened.failure();
    const Fd dir = std::move(opened).value();

    const std::string target(name);
    // A sibling of this write's own: another copy of the program may be writing the same file,
    // and the last whole file renamed wins.
    auto created = create_unique_file(dir.get(), 0700);
    if (!created) return created.failure();
    const std::string sibling = std::move(created->name);
    {
        const Fd file = std::move(created->fd);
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
