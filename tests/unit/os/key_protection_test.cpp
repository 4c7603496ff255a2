/*
 * Tests protect_data and unprotect_data, which seal a key into a blob tied to a binding of machine
 * and user and to a secret file kept outside the store. TempHome supplies the secret's path, the
 * store folder and mode_of. Every blob takes a fresh nonce, any changed byte or short length is
 * refused, and each failure message starts with one fixed prefix followed by a reason. A missing
 * secret makes opening fail without creating a new one. An unreadable secret makes protecting fail
 * and is left as it is. The random source and both clock readers are checked as well.
 */
#include "os/key_protection.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "os/clock.h"
#include "os/device.h"
#include "os/random.h"
#include "offline/temp_home.h"

namespace orvane::offline::testing {
namespace {

// Copies the characters as bytes, with no terminator.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

using KeyProtectionTest = TempHome;

TEST_F(KeyProtectionTest, RoundTripsAndKeepsTheSecretPrivate) {
    const auto key = bytes_of("0123456789abcdef0123456789abcdef");
    auto first = os::protect_data(key);
    ASSERT_TRUE(first) << first.error();
    auto second = os::protect_data(key);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second) << "every blob takes a new nonce";
    // std::search returns end only when the key's bytes appear nowhere in the blob as a run.
    EXPECT_EQ(std::search(first->begin(), first->end(), key.begin(), key.end()), first->end())
        << "the blob must not hold the key in clear";
    for (const auto& blob : {*first, *second}) {
        auto opened = os::unprotect_data(blob);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(*opened, key);
    }
    // The secret is 32 bytes in a 0600 file inside a 0700 folder.
    EXPECT_EQ(fs::file_size(secret_file()), 32u);
    EXPECT_EQ(mode_of(secret_file()), 0600u);
    EXPECT_EQ(mode_of(secret_file().parent_path()), 0700u);
    EXPECT_FALSE(fs::exists(store_dir())) << "the secret never lives in the store";
}

TEST_F(KeyProtectionTest, BlobOpensOnlyForTheSameMachineAndUser) {
    const auto key = bytes_of("key");
    const std::string here = os::protection_binding();
    // The binding has a colon. The part before the first colon is the machine identifier, or empty
    // when there is none.
    ASSERT_NE(here.find(':'), std::string::npos);
    // The machine part is the trimmed machine identifier (its file ends with a newline).
    const auto machine = os::machine_identifier();
    EXPECT_EQ(here.substr(0, here.find(':')), machine.value_or(""));
    if (machine) {
        EXPECT_FALSE(machine->empty());
        EXPECT_EQ(machine->find_first_of(" \t\r\n"), std::string::npos);
    }
    auto blob = os::protect_data(key);
    ASSERT_TRUE(blob);
    // Replaces the machine part and keeps the colon and the user part. The second argument of
    // unprotect_data replaces the current binding.
    const std::string other_machine = "00000000000000000000000000000000" + here.substr(here.find(':'));
    const std::string other_user = here + "0";
    // A changed user part and an empty binding must fail just like a changed machine part.
    for (const std::string& binding : {other_machine, other_user, std::string()}) {
        auto opened = os::unprotect_data(*blob, binding);
        ASSERT_FALSE(opened) << binding;
        // rfind(prefix, 0) == 0 checks that the error starts with the prefix; the size check below
        // makes sure a reason follows it.
        EXPECT_EQ(opened.error().rfind("Không mở được khoá dữ liệu của máy: ", 0), 0u) << opened.error();
        EXPECT_GT(opened.error().size(), std::string_view("Không mở được khoá dữ liệu của máy: ").size());
    }
}

TEST_F(KeyProtectionTest, ChangedOrShortBlobsDoNotOpen) {
    auto blob = os::protect_data(bytes_of("0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(blob);
    for (std::size_t i = 0; i < blob->size(); ++i) {
        auto changed = *blob;
        // Flips the lowest bit of each byte in turn, so every position must be covered by the
        // check.
        changed[i] ^= 0x01;
        EXPECT_FALSE(os::unprotect_data(changed)) << "byte " << i;
    }
    for (std::size_t length : {0u, 1u, 39u}) {
        // Prefixes of the blob of these lengths must not open.
        EXPECT_FALSE(os::unprotect_data(std::span(*blob).first(length))) << length;
    }
}

TEST_F(KeyProtectionTest, OpeningWithoutSecretFailsAndCreatesNone) {
    auto blob = os::protect_data(bytes_of("key"));
    ASSERT_TRUE(blob);
    fs::remove(secret_file());
    EXPECT_EQ(os::protection_secret_state(), os::SecretState::missing);
    auto opened = os::unprotect_data(*blob);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().rfind("Không mở được khoá dữ liệu của máy: ", 0), 0u);
    // A failed open leaves no new secret behind.
    EXPECT_FALSE(fs::exists(secret_file()));
}

TEST_F(KeyProtectionTest, UnreadableSecretIsNeverReplaced) {
    // A folder at the secret's path makes the state unreadable; protect_data must refuse and leave
    // the folder untouched.
    fs::create_directories(secret_file());  // a folder where the secret belongs cannot be read
    EXPECT_EQ(os::protection_secret_state(), os::SecretState::unreadable);
    auto blob = os::protect_data(bytes_of("key"));
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error().rfind("Không mở được khoá dữ liệu của máy: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(secret_file()));
}

TEST(RandomSource, FillsWholeBuffersWithFreshBytes) {
    // Both buffers start as zeros, so any part left unfilled would still be zero.
    std::vector<std::uint8_t> a(4096, 0), b(4096, 0);
    ASSERT_TRUE(os::random_bytes(a));
    ASSERT_TRUE(os::random_bytes(b));
    EXPECT_NE(a, b);
    // A buffer left partly unfilled would keep a long run of zeros at its end.
    EXPECT_NE(std::vector<std::uint8_t>(a.end() - 64, a.end()), std::vector<std::uint8_t>(64, 0));
    // An empty span succeeds.
    EXPECT_TRUE(os::random_bytes(std::span<std::uint8_t>()));
}

TEST(Clock, ReadsUnixSeconds) {
    const auto expected = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const auto now = static_cast<long long>(os::now_unix_seconds());
    // A tolerance of two seconds covers the time between the readings. Both the os and offline
    // clocks are held to it.
    EXPECT_LE(std::llabs(now - expected), 2);
    EXPECT_LE(std::llabs(static_cast<long long>(offline::now_unix_seconds()) - expected), 2);
}

}  // namespace
}  // namespace orvane::offline::testing
