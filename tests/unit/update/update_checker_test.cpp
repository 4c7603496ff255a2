/*
 * Exercises the update checker from version comparison to the stored installer file.
 * is_newer_version and installer_address are checked on their own against tables; the rest runs
 * check_for_update and run_update_checker against the fixture's test server, where offer publishes
 * a manifest and answer_at sets what a path returns. Each case then reads back the CheckOutcome,
 * how often the server saw each path, the PendingSlot's content and the stored file's bytes and
 * permissions. The cases show that an offer refused on version or name costs one manifest request
 * and no download, and that a failed download leaves the earlier pending update in place.
 */
#include "update/update_checker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "os/files.h"
#include "update_fixture.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using update::CheckOutcome;
using std::chrono::seconds;

// The table fits a running version of 1.1.0: its prerelease is older, build metadata counts as
// newer, and anything outside strict major.minor.patch form (a prefix, a space, a leading zero, a
// missing part or an empty suffix) is not newer.
TEST(UpdateVersions, NewerThanOurs) {
    struct Case {
        const char* offered;
        bool newer;
    };
    const Case cases[] = {
        {"1.1.1", true},       {"1.2.0", true},     {"2.0.0", true},
        {"1.1.1-beta", true},  {"1.1.0+7", true},   {"1.1.0+anything", true},
        {"1.1.0", false},      {"1.1.0-rc.1", false}, {"1.0.9", false},
        {"0.99.99", false},    {"v1.2.0", false},   {"1.2", false},
        {" 1.2.0", false},     {"01.2.0", false},   {"1.2.0 ", false},
        {"1.2.0-", false},     {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update::is_newer_version(c.offered), c.newer) << c.offered;
    }
}

// The name is judged on the path the request will carry, as the server reads it.
TEST(UpdateVersions, InstallerAddresses) {
    // Accepted names show how the URL parser rewrites them (space escaped, backslash turned into a
    // slash, '%' and '?' kept); refused names are those whose parsed or server-decoded path leaves
    // /tai-ung-dung/may-tinh/ or has no file name left.
    const std::string origin = "https://spa.example";
    struct Case {
        const char* name;
        const char* path;  // requested, after the origin; none: refused
    };
    const Case cases[] = {
        {"orvane-1.2.0.exe", "/tai-ung-dung/may-tinh/orvane-1.2.0.exe"},
        {"a b.exe", "/tai-ung-dung/may-tinh/a%20b.exe"},
        {"a\\b.exe", "/tai-ung-dung/may-tinh/a/b.exe"},
        {"c:setup.exe", "/tai-ung-dung/may-tinh/c:setup.exe"},
        {"50%.exe", "/tai-ung-dung/may-tinh/50%.exe"},
        {".exe", "/tai-ung-dung/may-tinh/.exe"},
        {"a.exe?v=2", "/tai-ung-dung/may-tinh/a.exe?v=2"},
        {"", nullptr},
        {"x/y.exe", nullptr},
        {"..", nullptr},
        {"a..b.exe", nullptr},
        {"/", nullptr},
        {"../x.exe", nullptr},
        // Dot segments, percent-encoded or behind backslashes, that the parser resolves.
        {"%2e%2e\\%2e%2e\\x", nullptr},
        {"%2E%2e\\x.exe", nullptr},
        {".%2e", nullptr},
        {"%2e", nullptr},
        // Left as they are by the parser, decoded by the server.
        {"%2e%2e%2fx.exe", nullptr},
        {"%2e%2e%5cx.exe", nullptr},
        {"a%2e%2eb.exe", nullptr},
        // No name left after the directory.
        {"#x.exe", nullptr},
        {"?x.exe", nullptr},
    };
    for (const Case& c : cases) {
        const auto address = update::installer_address(origin, c.name);
        if (c.path == nullptr) {
            // Prints the address that came back, if any, when a name meant to be refused got
            // through.
            EXPECT_FALSE(address) << c.name << " -> " << address.value_or("");
        } else {
            EXPECT_EQ(address, origin + c.path) << c.name;
        }
    }
}

class UpdateCheckerTest : public UpdateTest {};

// One wake-up per offer, each on a host of its own: what it did and what it requested.
TEST_F(UpdateCheckerTest, OffersAndWhatComesOfThem) {
    struct Case {
        std::string label;
        std::string version;
        std::string file;
        std::string requested;  // the installer's path as the server saw it; empty: not asked
        CheckOutcome outcome;
    };
    const Case cases[] = {
        {"ban-cu", "1.1.0", "a.exe", "", CheckOutcome::not_newer},
        {"ban-rc", "1.1.0-rc.1", "a.exe", "", CheckOutcome::not_newer},
        {"ban-thap", "1.0.9", "a.exe", "", CheckOutcome::not_newer},
        {"co-v", "v1.2.0", "a.exe", "", CheckOutcome::bad_version},
        {"thieu-so", "1.2", "a.exe", "", CheckOutcome::bad_version},
        {"co-cach", " 1.2.0", "a.exe", "", CheckOutcome::bad_version},
        {"so-0", "01.2.0", "a.exe", "", CheckOutcome::bad_version},
        {"ten-rong", "1.2.0", "", "", CheckOutcome::bad_file_name},
        {"ten-gach", "1.2.0", "x/y.exe", "", CheckOutcome::bad_file_name},
        {"ten-hai-cham", "1.2.0", "..", "", CheckOutcome::bad_file_name},
        {"ten-giua-cham", "1.2.0", "a..b.exe", "", CheckOutcome::bad_file_name},
        {"ten-thoat", "1.2.0", "%2e%2e\\%2e%2e\\x", "", CheckOutcome::bad_file_name},
        {"ban-moi", "1.2.0", "orvane-1.2.0.exe", "/tai-ung-dung/may-tinh/orvane-1.2.0.exe",
         CheckOutcome::stored},
        {"ban-dung", "1.1.0+7", "b.exe", "/tai-ung-dung/may-tinh/b.exe", CheckOutcome::stored},
        {"ban-beta", "1.1.1-beta", "c.exe", "/tai-ung-dung/may-tinh/c.exe", CheckOutcome::stored},
        // Read as a URL: a space is escaped, a backslash is a slash.
        {"ten-cach", "1.2.0", "a b.exe", "/tai-ung-dung/may-tinh/a%20b.exe", CheckOutcome::stored},
        {"ten-xuoc", "1.2.0", "a\\b.exe", "/tai-ung-dung/may-tinh/a/b.exe", CheckOutcome::stored},
    };
    for (const Case& c : cases) {
        // A script of its own per case, so a stored file can be matched to the case that produced
        // it.
        const std::string installer = installer_script(c.label);
        offer(c.label, c.version, c.file, installer);
        if (!c.requested.empty()) {
            // Only offers expected to be fetched get an installer to serve.
            server().answer_at(c.label, c.requested, {200, installer});
        }
        update::PendingSlot fresh;
        // UpdateSources pairs the function that yields the origin with the slot the result lands
        // in; a new slot per case means each case starts with nothing pending.
        update::UpdateSources from{[&] { return std::optional(server().origin_of(c.label)); }, fresh};
        EXPECT_EQ(update::check_for_update(from), c.outcome) << c.label;
        // Every case fetches the manifest exactly once, including those refused on version or
        // name, which are judged from its contents.
        EXPECT_EQ(server().requests(c.label, std::string(kManifestAt)), 1) << c.label;
        if (c.requested.empty()) {
            EXPECT_FALSE(fresh.get()) << c.label;
            // "/x" is where "%2e%2e\\%2e%2e\\x" would land once its two dot segments climbed out
            // of /tai-ung-dung/may-tinh/; no refused case may reach it.
            EXPECT_EQ(server().requests(c.label, "/x"), 0) << c.label;
            continue;
        }
        EXPECT_EQ(server().requests(c.label, c.requested), 1) << c.label;
        const auto stored = fresh.get();
        ASSERT_TRUE(stored) << c.label;
        EXPECT_EQ(stored->version, c.version);
        // The stored name comes from the version, not from the offered file name: an offer of
        // orvane-1.2.0.exe at 1.2.0 is saved as orvane-cap-nhat-1.2.0.exe.
        EXPECT_EQ(stored->installer_path,
                  installer_folder() / ("orvane-cap-nhat-" + c.version + ".exe"));
        // The bytes on disk must be exactly the ones served.
        EXPECT_EQ(os::read_file(stored->installer_path), installer) << c.label;
        struct stat info {};
        ASSERT_EQ(::stat(stored->installer_path.c_str(), &info), 0);
        // Permission bits must be exactly 0700: read, write and execute for the owner, nothing for
        // group or others.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << c.label;
    }
    struct stat folder {};
    // lstat rather than stat, so a symlink in place of the folder would fail S_ISDIR instead of
    // being followed.
    ASSERT_EQ(::lstat(installer_folder().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
}

TEST_F(UpdateCheckerTest, NoStoredServerAsksNothing) {
    // With no origin the check ends as no_origin and the slot stays empty.
    EXPECT_EQ(update::check_for_update(sources(std::nullopt)), CheckOutcome::no_origin);
    EXPECT_FALSE(pending.get());
}

TEST_F(UpdateCheckerTest, ManifestFailuresEndTheCycle) {
    // A 404 and a 200 whose body is HTML both count as no manifest, as does a port with nothing
    // listening below.
    server().answer_at("khong-co", kManifestAt, {404, "not here"});
    server().answer_at("khong-phai", kManifestAt, {200, "<!doctype html>"});
    for (const char* label : {"khong-co", "khong-phai"}) {
        EXPECT_EQ(update::check_for_update(sources(server().origin_of(label))),
                  CheckOutcome::no_manifest)
            << label;
    }
    EXPECT_EQ(update::check_for_update(
                  sources("http://127.0.0.1:" + std::to_string(closed_port()))),
              CheckOutcome::no_manifest);
    EXPECT_FALSE(pending.get());
}

// The thread's life: 30 s, then a check every six hours; the same version is fetched once, a
// newer one replaces it and the old file stays.
TEST_F(UpdateCheckerTest, CyclesFetchEachVersionOnce) {
    const std::string label = "chu-ky";
    const std::string first = installer_script("1.2.0");
    offer(label, "1.2.0", "orvane-1.2.0.exe", first, std::nullopt, {"Sửa lỗi in", "Nhanh hơn"});
    const auto from = sources(server().origin_of(label));

    std::vector<seconds> waits;
    std::vector<std::optional<update::PendingUpdate>> seen;
    int cycles_left = 3;
    // The callback runs before each check and its result says whether to go on: cycles_left is 3,
    // 2, 1, then 0, so four waits return true, true, true, false and three checks run.
    update::run_update_checker(from, [&](seconds wait) {
        waits.push_back(wait);
        // From the second wait on, each call follows a check, so seen holds the slot after each of
        // the three checks.
        if (waits.size() > 1) seen.push_back(pending.get());
        return cycles_left-- > 0;
    });
    // 21'600 s is six hours.
    EXPECT_EQ(waits, (std::vector<seconds>{seconds(30), seconds(21'600), seconds(21'600),
                                           seconds(21'600)}));
    EXPECT_EQ(server().requests(label, std::string(kManifestAt)), 3);
    // Three manifest requests but one download: the version already pending is not fetched again.
    EXPECT_EQ(server().requests(label, "/tai-ung-dung/may-tinh/orvane-1.2.0.exe"), 1);
    const fs::path first_path = installer_folder() / "orvane-cap-nhat-1.2.0.exe";
    // Version, notes, path and signature all come from the first offer.
    const update::PendingUpdate expected{
        "1.2.0", {"Sửa lỗi in", "Nhanh hơn"}, first_path, key.sign(first)};
    for (const auto& after : seen) EXPECT_EQ(after, expected);

    const std::string second = installer_script("1.3.0");
    // Offered without notes, so the replacement's notes come back empty.
    offer(label, "1.3.0", "orvane-1.3.0.exe", second);
    EXPECT_EQ(update::check_for_update(from), CheckOutcome::stored);
    ASSERT_TRUE(pending.get());
    EXPECT_EQ(pending.get()->version, "1.3.0");
    EXPECT_TRUE(pending.get()->notes.empty());
    EXPECT_EQ(os::read_file(pending.get()->installer_path), second);
    // The earlier installer file stays on disk after a newer one replaces it.
    EXPECT_EQ(os::read_file(first_path), first);

    // A lower version than the pending one, still newer than ours, replaces it too.
    offer(label, "1.2.0", "orvane-1.2.0.exe", first);
    EXPECT_EQ(update::check_for_update(from), CheckOutcome::stored);
    EXPECT_EQ(pending.get()->version, "1.2.0");
}

TEST_F(UpdateCheckerTest, SameVersionRepublishedWithANewSignatureIsFetchedAgain) {
    const std::string label = "phat-lai";
    const std::string broken = installer_script("1.2.0 lỗi");
    offer(label, "1.2.0", "orvane-1.2.0.exe", broken);
    const auto from = sources(server().origin_of(label));
    ASSERT_EQ(update::check_for_update(from), CheckOutcome::stored);
    // Same version, same signature: nothing to fetch.
    EXPECT_EQ(update::check_for_update(from), CheckOutcome::already_pending);

    const std::string fixed = installer_script("1.2.0 đã sửa");
    // Same version signed over different bytes counts as a new offer and is downloaded a second
    // time.
    offer(label, "1.2.0", "orvane-1.2.0.exe", fixed);
    EXPECT_EQ(update::check_for_update(from), CheckOutcome::stored);
    EXPECT_EQ(server().requests(label, "/tai-ung-dung/may-tinh/orvane-1.2.0.exe"), 2);
    EXPECT_EQ(pending.get()->signature, key.sign(fixed));
    EXPECT_EQ(os::read_file(pending.get()->installer_path), fixed);
    EXPECT_EQ(update::check_for_update(from), CheckOutcome::already_pending);
}

// Whatever goes wrong with the download, the pending update stays the one verified before.
TEST_F(UpdateCheckerTest, RefusedDownloadsLeaveThePendingUpdate) {
    const std::string label = "tai-hong";
    const std::string good = installer_script("1.2.0");
    offer(label, "1.2.0", "orvane-1.2.0.exe", good);
    const auto from = sources(server().origin_of(label));
    ASSERT_EQ(update::check_for_update(from), CheckOutcome::stored);
    // The verified 1.2.0 that every failure below must leave in place.
    const auto before = pending.get();
    const std::string installer_at = "/tai-ung-dung/may-tinh/orvane-1.3.0.exe";

    struct Case {
        std::string name;
        std::optional<std::string> signature;  // none: the installer's own
        int status;
        std::string served;  // empty: the signed installer itself
        CheckOutcome outcome;
    };
    const std::string other = installer_script("khác");
    // The first three cases fail verification and the last two fail the request, each expected to
    // give the same outcome on both tries.
    const Case cases[] = {
        {"no signature", "", 200, "", CheckOutcome::bad_signature},
        {"signature of other bytes", key.sign(other), 200, "", CheckOutcome::bad_signature},
        {"installer changed on the way", std::nullopt, 200, other, CheckOutcome::bad_signature},
        {"installer not found", std::nullopt, 404, "", CheckOutcome::download_failed},
        {"server error", std::nullopt, 500, "", CheckOutcome::download_failed},
    };
    for (const Case& c : cases) {
        const std::string installer = installer_script("1.3.0");
        // Each case republishes 1.3.0 with the signature and answer under test.
        offer(label, "1.3.0", "orvane-1.3.0.exe", installer, c.signature);
        server().answer_at(label, installer_at,
                           {c.status, c.served.empty() ? installer : c.served});
        // All cases share this path, so requests are counted from the level before this case.
        const int asked = server().requests(label, installer_at);
        // Tried again at every wake-up.
        for (int cycle = 0; cycle < 2; ++cycle) {
            EXPECT_EQ(update::check_for_update(from), c.outcome) << c.name;
        }
        // Two more requests: a failed version is not remembered and is downloaded again at the
        // next check.
        EXPECT_EQ(server().requests(label, installer_at), asked + 2) << c.name;
        EXPECT_EQ(pending.get(), before) << c.name;
        // Nothing is left under the new version's file name.
        EXPECT_FALSE(fs::exists(installer_folder() / "orvane-cap-nhat-1.3.0.exe")) << c.name;
    }
}

// What would stop the file from being written is found before the installer is downloaded.
TEST_F(UpdateCheckerTest, NothingIsDownloadedThatCouldNotBeWritten) {
    // "orvane-cap-nhat-" + version + ".exe" against the 255 bytes of a file name.
    const std::string longest = "1.2.0-" + std::string(255 - 16 - 4 - 6, 'a');
    // longest is "1.2.0-" plus 255 - 16 - 4 - 6 = 229 letters, a 235-byte version, so the file
    // name is 16 + 235 + 4 = 255 bytes exactly; one more letter makes 256, and "ten-306" has a
    // 306-byte version.
    struct Case {
        std::string label;
        std::string version;
        bool missing_temp;  // $TMPDIR names a folder that is not there
        CheckOutcome outcome;
    };
    const Case cases[] = {
        {"ten-vua", longest, false, CheckOutcome::stored},
        {"ten-dai", longest + "a", false, CheckOutcome::write_failed},
        {"ten-306", "1.2.0-" + std::string(300, 'b'), false, CheckOutcome::write_failed},
        {"khong-thu-muc", "1.2.0", true, CheckOutcome::write_failed},
    };
    for (const Case& c : cases) {
        // The installer folder lives under $TMPDIR, so pointing it at a folder that does not exist
        // makes the write fail; the check after the loop shows that folder is not created either.
        if (c.missing_temp) ::setenv("TMPDIR", (temp / "khong-co").c_str(), 1);
        offer(c.label, c.version, "a.exe", installer_script(c.label));
        update::PendingSlot fresh;
        update::UpdateSources from{[&] { return std::optional(server().origin_of(c.label)); }, fresh};
        EXPECT_EQ(update::check_for_update(from), c.outcome) << c.label;
        const bool stored = c.outcome == CheckOutcome::stored;
        // The installer path is requested only when the file can be written.
        EXPECT_EQ(server().requests(c.label, "/tai-ung-dung/may-tinh/a.exe"), stored ? 1 : 0) << c.label;
        EXPECT_EQ(fresh.get().has_value(), stored) << c.label;
        ::setenv("TMPDIR", temp.c_str(), 1);
    }
    EXPECT_FALSE(fs::exists(temp / "khong-co"));
}

TEST_F(UpdateCheckerTest, InstallerOverTheCapIsRefused) {
    constexpr std::size_t cap = 4096;
    struct Case {
        std::string label;
        std::size_t size;
        CheckOutcome outcome;
    };
    const Case cases[] = {
        {"vua-du", cap, CheckOutcome::stored},
        {"qua-mot", cap + 1, CheckOutcome::download_failed},
    };
    for (const Case& c : cases) {
        // "#!/bin/sh\n" is 10 bytes, so the filler makes the script exactly c.size bytes: 4096 is
        // stored and 4097 refused, so the cap itself is allowed.
        const std::string installer = "#!/bin/sh\n" + std::string(c.size - 10, '#');
        ASSERT_EQ(installer.size(), c.size);
        offer(c.label, "1.2.0", "lon.exe", installer);
        update::PendingSlot fresh;
        update::UpdateSources from{[&] { return std::optional(server().origin_of(c.label)); }, fresh};
        EXPECT_EQ(update::check_for_update(from, cap), c.outcome) << c.label;
        EXPECT_EQ(fresh.get().has_value(), c.outcome == CheckOutcome::stored) << c.label;
    }
}

}  // namespace
}  // namespace orvane::testing
