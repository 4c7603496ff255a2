#pragma once
// What the end-to-end test hosts share at start-up: their settings from the environment and
// the folder of pages they serve at orvane://localhost/.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "brotli_page.h"
#include "shell/shell.h"

namespace test_host {

// The variable's value; null when it is unset or empty.
inline const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Adds every file below `folder` (none when null), served at its path relative to the folder.
inline void add_pages(orvane::shell::EmbeddedPages& pages, const char* folder) {
    namespace fs = std::filesystem;
    if (folder == nullptr) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Appended, not "/" + …: GCC 12's -Wrestrict misfires on that in a Release build.
        std::string path = "/";
        path += fs::relative(entry.path(), folder).generic_string();
        pages.pages.push_back({std::move(path), compress_page(bytes)});
    }
}

}  // namespace test_host
