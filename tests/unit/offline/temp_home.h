#pragma once
// A throw-away HOME with its own XDG folders, so the store and the wrapping secret of a test
// never touch the real user's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "offline/store.h"
#include "os/files.h"
#include "temp_dir.h"

namespace orvane::offline::testing {

namespace fs = std::filesystem;

class TempHome : public orvane::testing::TempHomeTest {
public:
    TempHome() : TempHomeTest("offline") {}

    fs::path store_dir() const { return root / "data" / "com.kelvaro.orvane.desktop" / "mat-mang"; }
    fs::path secret_file() const { return root / "config" / "com.kelvaro.orvane.desktop" / "khoa-bao-ve.bin"; }

    // The store, or none when it does not open (open_offline_store itself says why).
    std::unique_ptr<OfflineStore> open_store() {
        auto opened = open_offline_store(root / "data");
        return opened ? std::move(opened).value() : nullptr;
    }

    static std::string read(const fs::path& path) { return os::read_file(path).value_or("<unreadable>"); }
    static void write(const fs::path& path, std::string_view bytes) {
        fs::path sibling = path;
        sibling += ".test-tam";
        ASSERT_TRUE(os::replace_file(path, sibling, bytes).ok()) << path;
    }
    static unsigned mode_of(const fs::path& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return 0;
        return info.st_mode & 07777;
    }

    // Every entry below `top` with its content ("<dir>" for folders), to prove nothing changed.
    static std::map<std::string, std::string> tree(const fs::path& top) {
        std::map<std::string, std::string> entries;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const auto relative = fs::relative(it->path(), top).string();
            entries[relative] = it->is_directory() ? "<dir>" : read(it->path());
        }
        return entries;
    }
};

}  // namespace orvane::offline::testing
