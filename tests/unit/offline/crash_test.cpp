// A write cut short by a killed process must leave every order file whole: the previous
// version or the new one, never a torn or empty file.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "offline/create_order.h"
#include "offline/records.h"
#include "offline/save_data.h"
#include "temp_home.h"

namespace orvane::offline::testing {
namespace {

using CrashTest = TempHome;

// Runs in the forked child until killed. It rewrites 16 order files over and over (uid i % 16), so
// most saves replace a file that already exists. Payload "i" and created_at both take i, which
// lets the parent check that a file's fields came from one write. A failed save calls _exit(2),
// which skips gtest's cleanup and reaches the parent as a normal exit rather than a kill.
[[noreturn]] void write_orders_forever(const OfflineStore& store) {
    for (std::uint64_t i = 0;; ++i) {
        char uid[40];
        // Example: i = 17 gives a uid ending in 000000000001, the same file as i = 1.
        std::snprintf(uid, sizeof uid, "00000000-0000-4000-8000-%012llu", static_cast<unsigned long long>(i % 16));
        // Sizes vary so that a torn file could not pass for a whole one by length.
        LocalOrder order{uid, "cho-gui", Json{{"i", i}, {"ghi_chu", std::string(1000 + (i * 7919) % 60000, 'x')}},
                         i, {}, nullptr, {}};
        if (!save_local_order(store, *order_file_path(store, uid), order)) ::_exit(2);
    }
}

// Runs six rounds. Each round forks a writer, waits for four whole order files or 20 s, and lets
// it run another 20 + 37 × round ms (20, 57, … 205). It then kills the writer and requires every
// .bin file to load, with its stem equal to its uid and payload i equal to created_at. Later
// rounds start from the files earlier rounds left, so kills land on overwrites.
TEST_F(CrashTest, KilledWriterLeavesOnlyWholeOrderFiles) {
    auto store = open_store();
    ASSERT_NE(store, nullptr);
    const fs::path don = store_dir() / "don";
    for (int round = 0; round < 6; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // write_orders_forever never returns, so the child cannot fall through into the parent's
        // checks below.
        if (child == 0) write_orders_forever(*store);

        // Let it get going, then cut it off at a moment that differs from round to round.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Whole order files only: a temporary sibling in the count would end the wait early.
        const auto orders_written = [&] {
            return std::count_if(fs::directory_iterator(don), fs::directory_iterator(),
                                 [](const fs::directory_entry& entry) { return entry.path().extension() == ".bin"; });
        };
        while (orders_written() < 4 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 37 * round));
        // SIGKILL cannot be caught, so the writer gets no chance to finish a write in progress.
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A signal exit shows the kill stopped the writer; an _exit from a failed save fails here
        // instead.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;

        int orders = 0;
        for (const auto& entry : fs::directory_iterator(don)) {
            // Temporary siblings left by the cut write are skipped; only whole .bin files are
            // checked.
            if (entry.path().extension() != ".bin") continue;
            ++orders;
            auto order = load_local_order(*store, entry.path());
            ASSERT_TRUE(order) << entry.path() << " is torn, round " << round;
            EXPECT_EQ(entry.path().stem(), order->uid);
            EXPECT_EQ(order->payload["i"].get<std::uint64_t>(), order->created_at);
        }
        EXPECT_GE(orders, 4) << "round " << round;
        // list_orders must count exactly the .bin files found.
        EXPECT_EQ(list_orders(*store).size(), static_cast<std::size_t>(orders));
    }
}

}  // namespace
}  // namespace orvane::offline::testing

namespace orvane::offline::testing {
namespace {

// Child for the second test. Four of every five steps create an order; the fifth (i % 5 == 4)
// saves a full data package of varying size, so kills fall inside either kind of write. _exit(3)
// and _exit(2) mark which one failed.
[[noreturn]] void create_and_save_forever(const OfflineStore& store) {
    const OrderMachine machine{"3fa9c0d1e2f3a4b5c6d7e8f90a1b2c3d", "Quầy"};
    for (std::uint64_t i = 0;; ++i) {
        if (i % 5 == 4) {
            Json data = {{"loai", "day-du"}, {"khach", Json::array()}};
            // The entry count is 200 + (i × 131) % 2000; at i = 4 that is 724.
            for (std::uint64_t k = 0; k < 200 + (i * 131) % 2000; ++k) data["khach"].push_back({{"so_dien_thoai", k}});
            if (!save_offline_data(store, std::move(data), "an")) ::_exit(3);
        } else if (!create_offline_order(store, Json{{"dong", {i}}, {"i", i}}, machine)) {
            ::_exit(2);
        }
    }
}

// Saves a data package first, so creation is allowed. After each kill it checks that every order
// file loads and no temporary code appears twice. The package must still read. A fresh creation in
// the parent must then get a code no file holds and add exactly one file, so the stored sequence
// must be past every code already on disk.
TEST_F(CrashTest, KilledCreationsNeverTearOrRepeatAnOrder) {
    auto store = open_store();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(save_offline_data(*store, Json{{"loai", "day-du"}}, "an"));
    const OrderMachine machine{"3fa9c0d1e2f3a4b5c6d7e8f90a1b2c3d", "Quầy"};
    const fs::path don = store_dir() / "don";
    for (int round = 0; round < 6; ++round) {
        // Orders pile up across rounds, so the wait counts from this round's starting total.
        const std::size_t before = list_orders(*store).size();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) create_and_save_forever(*store);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (list_orders(*store).size() < before + 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The kill moment grows by 4111 µs per round, from 3 ms to 23.555 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + 4111 * round));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;

        std::set<std::string> codes;
        int files = 0;
        for (const auto& entry : fs::directory_iterator(don)) {
            if (entry.path().extension() != ".bin") continue;
            ++files;
            auto order = load_local_order(*store, entry.path());
            ASSERT_TRUE(order) << entry.path() << " is torn, round " << round;
            EXPECT_TRUE(codes.insert(order->payload["ma_tam"].get<std::string>()).second)
                << order->payload["ma_tam"] << " given twice, round " << round;
        }
        // The package may have been cut mid-save and must still read.
        ASSERT_TRUE(read_offline_data(*store)) << "round " << round;

        auto next = create_offline_order(*store, Json{{"dong", {1}}}, machine);
        ASSERT_TRUE(next) << next.error();
        EXPECT_FALSE(codes.contains(next->payload["ma_tam"].get<std::string>())) << "round " << round;
        EXPECT_EQ(list_orders(*store).size(), static_cast<std::size_t>(files) + 1);
    }
}

}  // namespace
}  // namespace orvane::offline::testing
