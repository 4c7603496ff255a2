/*
 * Tests the commands run on a pending update: pending_update_json reports it, and install_update
 * checks it again and starts it on behalf of a FakeApp. make_pending runs check_for_update so a
 * verified installer is pending, and recording_installer is a shell script that writes the
 * arguments it was started with to a file the tests poll. On any failure install_update is
 * expected to return an error text, leave the slot unchanged, start nothing and leave the app's
 * exit code unset. Further tests cover a file swapped during the check and an installer folder
 * whose name is already taken.
 */
#include "update/update_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "fake_shell.h"
#include "os/files.h"
#include "os/private_files.h"
#include "update_fixture.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Expected error text when the server cannot be reached.
const std::string kNoConnection = "Không kết nối được. Kiểm tra mạng và địa chỉ phần mềm.";
// Expected error text whenever the manifest, the pending signature and the file on disk disagree.
const std::string kBadSignature = "Bản cập nhật sai chữ ký, đã bỏ qua.";

class UpdateCommandsTest : public UpdateTest {
protected:
    // An installer that writes its arguments, one a line, to a file beside it.
    std::string recording_installer() const {
        // printf repeats its format for each argument, so each lands on its own line: /S and
        // /CHAYLAI give "/S\n/CHAYLAI\n".
        return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments_file().string() + "'\n";
    }
    fs::path arguments_file() const { return temp / "doi-so.txt"; }

    // The checker's part: the installer verified, written and pending.
    void make_pending(const std::string& label, const std::string& version = "1.2.0") {
        offer(label, version, "orvane.exe", recording_installer());
        ASSERT_EQ(update::check_for_update(sources(server().origin_of(label))),
                  update::CheckOutcome::stored);
    }

    // The installer's arguments once it has run; none when it has not within a few seconds.
    std::optional<std::string> installer_arguments(std::chrono::seconds wait = std::chrono::seconds(5)) {
        // Polls every 20 ms until the file holds some text or the wait is over; an empty file
        // counts as not run yet.
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            if (auto text = os::read_file(arguments_file()); text && !text->empty()) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // exit_code stays unset after a failed install and is 0 after a successful one, as the tests
    // check.
    FakeApp app;
};

TEST_F(UpdateCommandsTest, PendingUpdateAnswers) {
    // Nothing pending answers null; only version and notes appear, never the path or the
    // signature, and quotes inside notes are escaped.
    EXPECT_EQ(update::pending_update_json(pending), "null");
    pending.set({"1.2.0", {}, "/tmp/x", "sig"});
    EXPECT_EQ(update::pending_update_json(pending), R"({"version":"1.2.0","notes":[]})");
    pending.set({"1.3.0-beta+7", {"Sửa lỗi in", "Nhanh \"hơn\""}, "/tmp/y", "sig"});
    EXPECT_EQ(update::pending_update_json(pending),
              R"({"version":"1.3.0-beta+7","notes":["Sửa lỗi in","Nhanh \"hơn\""]})");
}

TEST_F(UpdateCommandsTest, NothingPending) {
    // With nothing pending the command fails and the program keeps running.
    auto answer = update::install_update(app, sources(server().origin_of("khong-co")));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Chưa có bản cập nhật.");
    EXPECT_FALSE(app.exit_code);
}

// Each failure answers its text, starts nothing, keeps the pending update and the program.
TEST_F(UpdateCommandsTest, FailuresInTheOrderTheyAreChecked) {
    struct Case {
        std::string name;
        std::function<void(const std::string& label, const update::PendingUpdate& update)> change;
        std::function<std::optional<std::string>(const std::string& label)> origin;
        std::string error;
    };
    // Three ways to supply the origin: the test server, a port with nothing listening, or no
    // stored address.
    const auto served = [this](const std::string& label) {
        return std::optional(server().origin_of(label));
    };
    const auto closed = [](const std::string&) {
        return std::optional("http://127.0.0.1:" + std::to_string(closed_port()));
    };
    const auto none = [](const std::string&) { return std::optional<std::string>(); };
    const auto nothing = [](const std::string&, const update::PendingUpdate&) {};
    // "file removed, no address" still fails with the system's error, so the file is read before
    // the origin is consulted; a link in its place is refused, not followed.
    const Case cases[] = {
        {"file removed", [](auto&, auto& u) { fs::remove(u.installer_path); }, served,
         "No such file or directory"},
        {"file removed, no address", [](auto&, auto& u) { fs::remove(u.installer_path); }, none,
         "No such file or directory"},
        {"file replaced by a link",
         [this](auto&, auto& u) {
             fs::remove(u.installer_path);
             fs::create_symlink(temp / "khac", u.installer_path);
         },
         served, "Too many levels of symbolic links"},
        // The folder is checked as part of the reading, and its fault is the system's too.
        {"folder opened to others",
         [](auto&, auto& u) { fs::permissions(u.installer_path.parent_path(), fs::perms(0755)); },
         served, "Operation not permitted"},
        {"no address", nothing, none, "Chưa có địa chỉ phần mềm."},
        {"server unreachable", nothing, closed, kNoConnection},
        {"newer version offered now",
         [this](auto& label, auto&) {
             // The manifest now offers another version, which no longer matches the pending one
             // and is answered like a bad signature.
             offer(label, "1.9.0", "orvane.exe", recording_installer());
         },
         served, kBadSignature},
        {"signature changed on the server",
         [this](auto& label, auto& u) {
             // Same version, but the manifest now carries a signature over other bytes.
             offer(label, u.version, "orvane.exe", recording_installer(), key.sign("khác"));
         },
         served, kBadSignature},
        {"file changed on disk",
         [](auto&, auto& u) { std::ofstream(u.installer_path, std::ios::app) << "rm -rf ~\n"; },
         served, kBadSignature},
        {"file writable by others",
         [](auto&, auto& u) { fs::permissions(u.installer_path, fs::perms(0722)); }, served,
         "Operation not permitted"},
        {"file not executable",
         [](auto&, auto& u) { fs::permissions(u.installer_path, fs::perms(0600)); }, served,
         "Không chạy được bộ cài: Permission denied"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string label = "loi-" + std::to_string(n);
        // Each case in a folder of its own, whatever the one before did to its folder.
        fs::remove_all(installer_folder());
        // Versions 1.2.0, 1.2.1 and so on, so each case's offer is new and downloaded afresh.
        make_pending(label, "1.2." + std::to_string(n++));
        const auto before = pending.get();
        ASSERT_TRUE(before);
        c.change(label, *before);
        const auto origin = c.origin(label);
        // The origin is computed once, before the call, and the lambda hands back that same value.
        auto answer = update::install_update(app, {[&] { return origin; }, pending});
        ASSERT_FALSE(answer.ok()) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
        EXPECT_EQ(pending.get(), before) << c.name;
        EXPECT_FALSE(app.exit_code) << c.name;
        EXPECT_FALSE(installer_arguments(std::chrono::seconds(0))) << c.name;
    }
    // One last wait of a second after all cases confirms that no installer started late.
    EXPECT_FALSE(installer_arguments(std::chrono::seconds(1)));
}

TEST_F(UpdateCommandsTest, InstallerStartsWithItsTwoArgumentsAndTheProgramExits) {
    make_pending("cai-dat");
    const auto before = pending.get();
    auto answer = update::install_update(app, sources(server().origin_of("cai-dat")));
    ASSERT_TRUE(answer.ok()) << answer.error();
    // 0 is the exit code set once the installer has been started.
    EXPECT_EQ(app.exit_code, 0);
    EXPECT_EQ(installer_arguments(), "/S\n/CHAYLAI\n");
    EXPECT_EQ(pending.get(), before);
    // The command never downloads: only the manifest was asked again.
    EXPECT_EQ(server().requests("cai-dat", "/tai-ung-dung/may-tinh/orvane.exe"), 1);
    // Two manifest requests: one from make_pending's check and one from install_update.
    EXPECT_EQ(server().requests("cai-dat", std::string(kManifestAt)), 2);
}

// Another process of the user swaps the file while the manifest is on its way: what starts is
// still the installer that was checked.
TEST_F(UpdateCommandsTest, InstallerSwappedDuringTheCheckIsNotWhatRuns) {
    const std::string label = "doi-tep";
    make_pending(label);
    const auto update = pending.get();
    ASSERT_TRUE(update);
    // The manifest answer is set up with slow_head(1.5), so install_update waits on it while the
    // loop below swaps the file.
    server().answer_at(label, kManifestAt,
                       TestServer::Answer(200, manifest("1.2.0", "orvane.exe", recording_installer()))
                           .slow_head(1.5));

    std::optional<Result<void>> answer;
    // install_update runs on its own thread so the test can act while it waits.
    std::thread install([&] { answer = update::install_update(app, sources(server().origin_of(label))); });
    // The manifest was asked for, so the file has been read: now swap it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The second manifest request is install_update's, the first being make_pending's; the loop
    // gives up after ten seconds.
    while (server().requests(label, std::string(kManifestAt)) < 2 &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Written beside the installer and renamed over it, so the path switches to a different file
    // in one step.
    const fs::path swapped = update->installer_path.parent_path() / "doi.tam";
    std::ofstream(swapped) << "#!/bin/sh\necho 'ke gian' > '" << arguments_file().string() << "'\n";
    fs::permissions(swapped, fs::perms(0700));
    fs::rename(swapped, update->installer_path);
    install.join();

    ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->error() : "no answer");
    EXPECT_EQ(app.exit_code, 0);
    // The swapped script would have written other text; the recorded arguments show that the
    // checked installer ran.
    EXPECT_EQ(installer_arguments(), "/S\n/CHAYLAI\n");
}

// In a shared temporary folder another user can take the folder's name first; the update still
// arrives, in a folder of the user's own, and runs from there.
TEST_F(UpdateCommandsTest, UpdateArrivesWhenTheFolderNameIsTaken) {
    // Only root can hand the folder to another owner; other users fall back to a folder with group
    // access.
    const bool root_user = ::geteuid() == 0;
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> take;
    };
    const fs::path elsewhere = temp / "noi-khac";
    const Case cases[] = {
        {"a link to another folder",
         [&](const fs::path& p) { fs::create_directory_symlink(elsewhere, p); }},
        {"a folder open to others",
         [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms(0777));
         }},
        {"another user's folder",
         [&](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms(0700));
             if (root_user) {
                 ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             } else {
                 fs::permissions(p, fs::perms(0750));  // as near as a user can come
             }
         }},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        fs::remove_all(installer_folder());
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        // Removed so an earlier case's run cannot satisfy this case's poll.
        fs::remove(arguments_file());
        // The expected folder name is taken before the checker runs.
        c.take(installer_folder());
        const std::string version = "1.2." + std::to_string(n);
        const std::string label = "bi-chiem-" + std::to_string(n++);
        make_pending(label, version);
        const auto update = pending.get();
        ASSERT_TRUE(update) << c.name;
        const fs::path folder = update->installer_path.parent_path();
        // The fallback folder sits in the same temporary directory, named with the usual folder
        // name followed by '-'.
        EXPECT_EQ(folder.parent_path(), temp) << c.name;
        EXPECT_EQ(folder.filename().string().rfind(installer_folder().filename().string() + "-", 0), 0u)
            << folder;
        EXPECT_EQ(update->installer_path.filename(), "orvane-cap-nhat-" + version + ".exe") << c.name;
        // Nothing was written through the link into the other folder.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name;

        // A new FakeApp per case, so an exit code set by the previous install does not carry over.
        FakeApp fresh_app;
        auto answer = update::install_update(fresh_app, sources(server().origin_of(label)));
        ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
        EXPECT_EQ(installer_arguments(), "/S\n/CHAYLAI\n") << c.name;
    }
}

}  // namespace
}  // namespace orvane::testing
