#pragma once
// An opened store in a throw-away HOME, with short ways to put records in it and read them back,
// and to make one write fail the way a full or broken disk would.

#include <cstdio>
#include <string>
#include <utility>

#include "offline/records.h"
#include "temp_home.h"

namespace orvane::offline::testing {

class StoreTest : public TempHome {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TempHome::SetUp());
        store = open_store();
        ASSERT_NE(store, nullptr);
    }

    static std::string uid(int n) {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
        return text;
    }
    static LocalOrder order(int n, std::uint64_t created_at, std::string state = "cho-gui") {
        return LocalOrder{uid(n), std::move(state), Json{{"uid", uid(n)}, {"dong", {1}}}, created_at, {}, nullptr, {}};
    }

    void put(const LocalOrder& o) { ASSERT_TRUE(save_local_order(*store, *order_file_path(*store, o.uid), o)); }
    void put(const OfflineState& s) { ASSERT_TRUE(save_offline_state(*store, offline_state_path(*store), s)); }
    void put_data(const Json& data) { ASSERT_TRUE(save_offline_data_file(*store, data)); }

    std::optional<LocalOrder> get(const std::string& order_uid) {
        return load_local_order(*store, *order_file_path(*store, order_uid));
    }
    OfflineState get_state() { return read_offline_state(*store); }

    // The next write of `file` fails: a folder stands where its temporary sibling goes.
    void block_write_of(const fs::path& file) {
        fs::path sibling = file;
        sibling.replace_extension("tam");
        fs::create_directories(sibling / "chan");
    }
    fs::path state_file() const { return store_dir() / "trang-thai.bin"; }
    fs::path data_file() const { return store_dir() / "du-lieu.bin"; }
    fs::path order_file(const std::string& order_uid) const { return store_dir() / "don" / (order_uid + ".bin"); }

    std::unique_ptr<OfflineStore> store;
};

// A clock that reads what the test sets.
struct TestClock {
    std::uint64_t now = 1'700'000'000;
    std::function<std::uint64_t()> fn() {
        return [this] { return now; };
    }
};

}  // namespace orvane::offline::testing
