#pragma once
// A downloaded and verified installer waiting for the user's go-ahead; kept in memory only.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::update {

struct PendingUpdate {
    std::string version;             // the manifest's phien_ban, as written
    std::vector<std::string> notes;  // the manifest's ghi_chu
    std::filesystem::path installer_path;
    std::string signature;           // the chu_ky the file was verified with; never sent to pages

    bool operator==(const PendingUpdate&) const = default;
};

// The one pending update of the process behind its own lock, held only to copy or replace it.
class PendingSlot {
public:
    std::optional<PendingUpdate> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(PendingUpdate update) {
        std::lock_guard lock(mutex_);
        value_ = std::move(update);
    }

private:
    mutable std::mutex mutex_;
    std::optional<PendingUpdate> value_;
};

}  // namespace orvane::update
