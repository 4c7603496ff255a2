/*
 * Keeps a list, guarded by one mutex, of the environment variables this process set itself, each
 * marked as meant for the engine or for this process only. Launches for the user use the list to
 * remove those names, and the engine side uses it to know which to take back. A variable the user
 * already has is never overwritten or recorded.
 */
#include "os/engine_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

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
    // A name is recorded only after setenv succeeds. A second call for the same name finds it
    // already set and adds nothing.
    if (::setenv(name, value.c_str(), 1) == 0) own.push_back({name, here_only});
}

bool is_own(std::string_view entry) {
    // An entry without '=' is compared as a whole name.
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

}  // namespace orvane::os
