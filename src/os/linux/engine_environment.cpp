#include "os/engine_environment.h"

#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace orvane::os {
namespace {

std::mutex engine_lock;
std::vector<std::string> engine_names;

bool is_engine_only(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const std::string& own : engine_names)
        if (own == name) return true;
    return false;
}

}  // namespace

void set_for_engine(const char* name, const std::string& value) {
    std::lock_guard lock(engine_lock);
    if (std::getenv(name) != nullptr) return;
    if (::setenv(name, value.c_str(), 1) == 0) engine_names.emplace_back(name);
}

std::vector<std::string> engine_only_variables() {
    std::lock_guard lock(engine_lock);
    return engine_names;
}

std::vector<std::string> outside_environment() {
    std::lock_guard lock(engine_lock);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!is_engine_only(*entry)) entries.emplace_back(*entry);
    return entries;
}

std::optional<std::filesystem::path> loaded_library(std::string_view file_name) {
    struct Search {
        std::string_view name;
        std::optional<std::filesystem::path> found;
    } search{file_name, std::nullopt};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* wanted = static_cast<Search*>(data);
            if (info->dlpi_name == nullptr || *info->dlpi_name != '/') return 0;
            std::filesystem::path path(info->dlpi_name);
            if (path.filename() != wanted->name) return 0;
            wanted->found = std::move(path);
            return 1;
        },
        &search);
    return search.found;
}

}  // namespace orvane::os
