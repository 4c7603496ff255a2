#pragma once
// The updater against the fixture server: a manifest and an installer per host label, the
// installer signed with the test key, and a temporary folder of its own as $TMPDIR.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "test_server.h"
#include "release_key.h"
#include "temp_dir.h"
#include "update/update_checker.h"

namespace orvane::testing {

inline constexpr std::string_view kManifestAt = "/tai-ung-dung/may-tinh/phien-ban.json";

class UpdateTest : public ServerTest {
protected:
    void SetUp() override {
        temp = make_temp_dir("update");
        ASSERT_FALSE(temp.empty());
        if (const char* old = ::getenv("TMPDIR")) old_tmpdir = old;
        ::setenv("TMPDIR", temp.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir) ::setenv("TMPDIR", old_tmpdir->c_str(), 1); else ::unsetenv("TMPDIR");
        remove_temp_dir(temp);
    }

    // Where installers wait: the private folder under $TMPDIR.
    std::filesystem::path installer_folder() const {
        return temp / (std::string(update::kInstallerFolder) + std::to_string(::geteuid()));
    }

    static std::string installer_script(const std::string& tag) {
        return "#!/bin/sh\n# " + tag + "\nexit 0\n";
    }

    // A manifest that offers `version` as `file`, signed as given (the installer's own
    // signature when none).
    std::string manifest(const std::string& version, const std::string& file,
                         const std::string& installer,
                         std::optional<std::string> signature = std::nullopt,
                         std::vector<std::string> notes = {}) const {
        return json::dump(json::Json{{"ung_dung", "orvane"},
                                     {"phien_ban", version},
                                     {"tep", file},
                                     {"chu_ky", signature ? *signature : key.sign(installer)},
                                     {"ghi_chu", notes}});
    }

    // The label's manifest offers `version` as `file`, and the server has that installer.
    void offer(const std::string& label, const std::string& version, const std::string& file,
               const std::string& installer, std::optional<std::string> signature = std::nullopt,
               std::vector<std::string> notes = {}) {
        server().answer_at(label, kManifestAt,
                           {200, manifest(version, file, installer, signature, std::move(notes))});
        server().answer_at(label, "/tai-ung-dung/may-tinh/" + file, {200, installer});
    }

    // Sources that read `origin` as the stored server.
    update::UpdateSources sources(std::optional<std::string> origin) {
        stored = std::move(origin);
        return {[this] { return stored; }, pending};
    }

    TestReleaseKey key;
    update::PendingSlot pending;
    std::optional<std::string> stored;
    std::filesystem::path temp;
    std::optional<std::string> old_tmpdir;
};

}  // namespace orvane::testing
