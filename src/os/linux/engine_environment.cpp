#include "os/engine_environment.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace orvane::os {
namespace {

struct Own {
    std::string name;
    bool here_only;
};

std::mutex own_lock;
std::vector<Own> own;

void set_own(const char* name, const std::string& value, bool here_only) {
    std::lock_guard lock(own_lock);
    if (std::getenv(name) != nullptr) return;
    if (::setenv(name, value.c_str(), 1) == 0) own.push_back({name, here_only});
}

bool is_own(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::any_of(own.begin(), own.end(), [&](const Own& set) { return set.name == name; });
}

}  // namespace

void set_for_engine(const char* name, const std::string& value) { set_own(name, value, false); }

void set_here_only(const char* name, const std::string& value) { set_own(name, value, true); }

std::vector<std::string> here_only_variables() {
    std::lock_guard lock(own_lock);
    std::vector<std::string> names;
    for (const Own& set : own)
        if (set.here_only) names.push_back(set.name);
    return names;
}

std::vector<std::string> own_variables() {
    std::lock_guard lock(own_lock);
    std::vector<std::string> names;
    for (const Own& set : own) names.push_back(set.name);
    return names;
}

std::vector<std::string> outside_environment() {
    std::lock_guard lock(own_lock);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!is_own(*entry)) entries.emplace_back(*entry);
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
