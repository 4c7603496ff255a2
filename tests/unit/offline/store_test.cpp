/*
 * Tests opening the offline store in a throw-away HOME, and the atomic file write that the store
 * uses. fill leaves a data package, a state with sequence 4 and one order, so after a reopen each
 * test can tell whether those files were kept, left unreadable or moved aside. When the key file
 * unwraps to no usable key, the whole store is expected to move into one khong-mo-duoc-<seconds>
 * folder, and a new key is made. When the key file or the wrapping secret cannot be read at all,
 * opening fails and the tree stays exactly the same.
 */
#include "offline/store.h"

#include "offline/records.h"
#include "offline/sealed.h"
#include "os/clock.h"
#include "os/key_protection.h"
#include "temp_home.h"

namespace orvane::offline::testing {
namespace {

using StoreOpenTest = TempHome;

constexpr std::string_view kUid = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

// A store holding one of each file, as a start finds it after a day of work.
void fill(const OfflineStore& store) {
    ASSERT_TRUE(save_offline_data_file(store, Json::parse(R"({"loai":"day-du","khach":[]})")));
    OfflineState state;
    state.synced_at = 100;
    state.sequence = 4;
    ASSERT_TRUE(save_offline_state(store, offline_state_path(store), state));
    LocalOrder order{std::string(kUid), "cho-gui", Json::parse(R"({"dong":[1]})"), 100, {}, nullptr, {}};
    ASSERT_TRUE(save_local_order(store, *order_file_path(store, kUid), order));
}

// Collects top-level entries whose names start with khong-mo-duoc-, the prefix a quarantine folder
// gets before its seconds.
std::vector<fs::path> quarantine_folders(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().filename().string().rfind("khong-mo-duoc-", 0) == 0) found.push_back(entry.path());
    }
    return found;
}

TEST_F(StoreOpenTest, FirstRunMakesPrivateFoldersAndAKey) {
    auto store = open_store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->directory, store_dir());
    EXPECT_TRUE(fs::is_directory(store_dir() / "don"));
    EXPECT_TRUE(fs::is_regular_file(store_dir() / "khoa.bin"));
    EXPECT_FALSE(fs::exists(store_dir() / "khoa.tam"));
    EXPECT_TRUE(quarantine_folders(store_dir()).empty());
    EXPECT_EQ(mode_of(store_dir()), 0700u);
    EXPECT_EQ(mode_of(store_dir() / "don"), 0700u);
    EXPECT_EQ(mode_of(store_dir() / "khoa.bin"), 0600u);
    // The parent folder must be private as well, not only the store folder.
    EXPECT_EQ(mode_of(store_dir().parent_path()), 0700u);
    // The key file holds only the protected key, never the key itself.
    const std::string key_file = read(store_dir() / "khoa.bin");
    const std::string_view key(reinterpret_cast<const char*>(store->key.data()), store->key.size());
    EXPECT_EQ(key_file.find(key), std::string::npos);
    EXPECT_NE(store->key, StoreKey{});
}

TEST_F(StoreOpenTest, SecondRunKeepsKeyAndChangesNothing) {
    StoreKey first_key;
    {
        auto store = open_store();
        ASSERT_NE(store, nullptr);
        first_key = store->key;
        fill(*store);
    }
    // A snapshot of the tree after the first run. A second open must create, rename and rewrite
    // nothing, the key file included.
    const auto before = tree(root);
    auto store = open_store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->key, first_key);
    EXPECT_EQ(tree(root), before);
    EXPECT_EQ(read_offline_state(*store).sequence, 4u);
    EXPECT_EQ(list_orders(*store).size(), 1u);
}

TEST_F(StoreOpenTest, UnusableKeyFileIsQuarantinedWithEverythingItSealed) {
    struct Case {
        std::string name;
        std::function<void(const TempHome&)> spoil;
    };
    // Builds a spoiler that writes a properly protected blob of length filler bytes into khoa.bin.
    // The blob is bound to binding, or to the default binding when binding is empty.
    const auto rewrap = [](std::size_t length, std::string binding) {
        return [length, binding](const TempHome& home) {
            std::vector<std::uint8_t> bytes(length, 0x5a);
            auto blob = binding.empty() ? os::protect_data(bytes) : os::protect_data(bytes, binding);
            ASSERT_TRUE(blob);
            write(home.store_dir() / "khoa.bin", std::string(blob->begin(), blob->end()));
        };
    };
    // The binding has a machine part before its first colon and a user part from the colon on. The
    // first two cases keep one part and replace the other.
    const std::string here = os::protection_binding();
    const std::string user_part = here.substr(here.find(':'));
    const std::vector<Case> cases = {
        {"another machine", rewrap(32, "ffffffffffffffffffffffffffffffff" + user_part)},
        {"another user", rewrap(32, here.substr(0, here.find(':') + 1) + "4242")},
        {"31 bytes", rewrap(31, "")},
        {"33 bytes", rewrap(33, "")},
        {"not a protected blob", [](const TempHome& home) { write(home.store_dir() / "khoa.bin", "rác"); }},
        {"empty file", [](const TempHome& home) { write(home.store_dir() / "khoa.bin", ""); }},
        {"wrapping secret lost", [](const TempHome& home) { fs::remove(home.secret_file()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root, so quarantine folders left by earlier cases are
        // never counted.
        fs::remove_all(root);
        fs::create_directories(root);
        StoreKey old_key;
        {
            auto store = open_store();
            ASSERT_NE(store, nullptr);
            old_key = store->key;
            fill(*store);
        }
        c.spoil(*this);
        const std::string spoiled_key = read(store_dir() / "khoa.bin");
        const std::string old_data = read(store_dir() / "du-lieu.bin");
        const std::string old_order = read(store_dir() / "don" / (std::string(kUid) + ".bin"));

        // start and end bracket the open. The folder's seconds, parsed after the 14-character
        // prefix, must fall between them.
        const auto start = os::now_unix_seconds();
        auto store = open_store();
        const auto end = os::now_unix_seconds();
        ASSERT_NE(store, nullptr);
        EXPECT_NE(store->key, old_key);

        const auto folders = quarantine_folders(store_dir());
        ASSERT_EQ(folders.size(), 1u);
        const auto seconds = std::stoull(folders[0].filename().string().substr(14));
        EXPECT_GE(seconds, start);
        EXPECT_LE(seconds, end);
        // The spoiled key file goes into quarantine unchanged, beside the files it sealed.
        EXPECT_EQ(read(folders[0] / "khoa.bin"), spoiled_key);
        EXPECT_EQ(read(folders[0] / "du-lieu.bin"), old_data);
        EXPECT_TRUE(fs::exists(folders[0] / "trang-thai.bin"));
        EXPECT_EQ(read(folders[0] / "don" / (std::string(kUid) + ".bin")), old_order);

        // The new store keeps an empty don folder and no data file, and its state reads as new.
        EXPECT_TRUE(fs::is_directory(store_dir() / "don"));
        EXPECT_TRUE(fs::is_empty(store_dir() / "don"));
        EXPECT_FALSE(fs::exists(store_dir() / "du-lieu.bin"));
        EXPECT_EQ(read_offline_data(*store), std::nullopt);
        EXPECT_EQ(read_offline_state(*store).sequence, 0u);

        // The new key is in force from now on.
        auto again = open_store();
        ASSERT_NE(again, nullptr);
        // The reopen gives the same new key, so the replacement key was written to khoa.bin.
        EXPECT_EQ(again->key, store->key);
    }
}

TEST_F(StoreOpenTest, DeletedKeyFileMakesANewKeyAndLeavesOldFilesUnreadable) {
    {
        auto store = open_store();
        ASSERT_NE(store, nullptr);
        fill(*store);
    }
    // A missing key file is not quarantined. A new key is made, and the old sealed files stay in
    // place but no longer open.
    fs::remove(store_dir() / "khoa.bin");
    auto store = open_store();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(quarantine_folders(store_dir()).empty());
    EXPECT_TRUE(fs::exists(store_dir() / "du-lieu.bin"));
    EXPECT_TRUE(fs::exists(store_dir() / "don" / (std::string(kUid) + ".bin")));
    EXPECT_EQ(read_offline_data(*store), std::nullopt);
    EXPECT_EQ(read_offline_state(*store).synced_at, 0u);
    // Orders that do not open are left out of the list; they do not make the listing fail.
    EXPECT_TRUE(list_orders(*store).empty());
}

TEST_F(StoreOpenTest, KeyFileThatCannotBeReadLeavesStoreAbsentAndTouchesNothing) {
    {
        auto store = open_store();
        ASSERT_NE(store, nullptr);
        fill(*store);
    }
    const std::string saved_key = read(store_dir() / "khoa.bin");
    fs::rename(store_dir() / "khoa.bin", root / "khoa.saved");
    fs::create_directory(store_dir() / "khoa.bin");  // reading it fails with an I/O error
    // A snapshot before the failed open: any file made, moved or removed by the open would show up
    // here.
    const auto before = tree(root);
    EXPECT_EQ(open_store(), nullptr);
    EXPECT_EQ(tree(root), before);

    // Once the file is readable again, the old key and every file come back.
    fs::remove(store_dir() / "khoa.bin");
    // Putting the file back shows that the failed open left the old key and every file usable.
    fs::rename(root / "khoa.saved", store_dir() / "khoa.bin");
    auto store = open_store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(read_offline_state(*store).sequence, 4u);
    EXPECT_EQ(list_orders(*store).size(), 1u);
}

TEST_F(StoreOpenTest, UnreadableWrappingSecretLeavesStoreAbsentAndTouchesNothing) {
    {
        auto store = open_store();
        ASSERT_NE(store, nullptr);
        fill(*store);
    }
    fs::rename(secret_file(), root / "secret.saved");
    // A folder in the secret's place makes the secret unreadable, and the open must fail the same
    // way.
    fs::create_directory(secret_file());
    const auto before = tree(root);
    EXPECT_EQ(open_store(), nullptr);
    EXPECT_EQ(tree(root), before);

    fs::remove(secret_file());
    fs::rename(root / "secret.saved", secret_file());
    auto store = open_store();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(list_orders(*store).size(), 1u);
}

TEST_F(StoreOpenTest, QuarantineThatCannotMoveEverythingPutsBackWhatItMoved) {
    {
        auto store = open_store();
        ASSERT_NE(store, nullptr);
        fill(*store);
    }
    write(store_dir() / "khoa.bin", "hỏng");
    // Names already taken in every quarantine folder this start could pick.
    const auto now = os::now_unix_seconds();
    // Five seconds in a row are taken in advance, so whatever folder name the open picks while it
    // runs clashes on du-lieu.bin.
    for (std::uint64_t s = now; s < now + 5; ++s) {
        write(store_dir() / ("khong-mo-duoc-" + std::to_string(s)) / "du-lieu.bin", "đã có từ trước");
    }
    const auto before = tree(root);
    EXPECT_EQ(open_store(), nullptr);
    // The tree is identical, so files moved before the clash were moved back and the key was not
    // replaced.
    EXPECT_EQ(tree(root), before);
}

TEST_F(StoreOpenTest, StoreFolderThatCannotBeMadeLeavesStoreAbsent) {
    // A plain file where the application folder goes means the store folder cannot be created.
    write(root / "data" / "com.kelvaro.orvane.desktop", "a file, not a folder");
    const auto opened = open_offline_store(root / "data");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "Không tạo được thư mục dữ liệu: " + os::system_error_text(ENOTDIR));
    // The folder is made before the wrapping secret, so this failure leaves no secret behind.
    EXPECT_FALSE(fs::exists(secret_file()));
}

TEST_F(StoreOpenTest, DefaultOpenUsesTheUsersLocalDataFolder) {
    auto store = open_offline_store();
    ASSERT_TRUE(store.ok()) << store.error();
    // With no argument, the open finds the data folder through the environment that TempHome
    // points at its root.
    EXPECT_EQ((*store)->directory, store_dir());
}

TEST(RequireStore, AnswersTheStoreOrTheMessage) {
    std::unique_ptr<OfflineStore> absent;
    // A null pointer gives the error text. A present store gives its raw pointer, and ownership
    // stays with the unique_ptr.
    auto missing = require_store(absent);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Không mở được kho dữ liệu trên máy.");
    auto present = std::make_unique<OfflineStore>("/x", StoreKey{});
    auto found = require_store(present);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, present.get());
}

using AtomicWriteTest = TempHome;

TEST_F(AtomicWriteTest, CreatesFoldersAndReplacesThroughTheTamSibling) {
    const fs::path target = root / "a" / "b" / "du-lieu.bin";
    // The missing folders a and b are made on the way, and the second write replaces the first.
    ASSERT_TRUE(write_file_atomically(target, "một"));
    ASSERT_TRUE(write_file_atomically(target, "hai"));
    EXPECT_EQ(read(target), "hai");
    // After a successful write, the .tam sibling is gone, the file has mode 0600 and the folder
    // made for it has 0700.
    EXPECT_FALSE(fs::exists(root / "a" / "b" / "du-lieu.tam"));
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(mode_of(target.parent_path()), 0700u);
}

TEST_F(AtomicWriteTest, FailedRenameKeepsTargetAndLeavesSibling) {
    const fs::path target = root / "trang-thai.bin";
    fs::create_directories(target / "inside");  // a non-empty folder cannot be renamed over
    auto written = write_file_atomically(target, "mới");
    ASSERT_FALSE(written);
    // The error carries the fixed prefix plus the system's reason. The folder in the way stays,
    // and the sibling keeps the new bytes.
    EXPECT_EQ(written.error().rfind("Không ghi được dữ liệu trên máy: ", 0), 0u) << written.error();
    EXPECT_GT(written.error().size(), std::string_view("Không ghi được dữ liệu trên máy: ").size());
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(read(root / "trang-thai.tam"), "mới");
}

TEST_F(AtomicWriteTest, FolderThatCannotBeMadeIsReported) {
    // A file named chan blocks the folder the target needs, so the error has the folder prefix,
    // not the write prefix.
    write(root / "chan", "x");
    auto written = write_file_atomically(root / "chan" / "khoa.bin", "k");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().rfind("Không tạo được thư mục dữ liệu: ", 0), 0u) << written.error();
}

TEST_F(AtomicWriteTest, PathWithoutExtensionGetsTamAdded) {
    const fs::path target = root / "khoa";
    // The blocked rename leaves the sibling on disk and shows its name: .tam is added to a path
    // that has no extension.
    fs::create_directories(target / "inside");
    ASSERT_FALSE(write_file_atomically(target, "k"));
    EXPECT_EQ(read(root / "khoa.tam"), "k");
}

}  // namespace
}  // namespace orvane::offline::testing
