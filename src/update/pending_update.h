#pragma once
// A downloaded and verified installer waiting for the user's go-ahead; kept in memory only.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::update {

struct PendingUpdate {
    std::string version;
    std::vector<std::string> notes;
    std::filesystem::path installer_path;
};

}  // namespace orvane::update
