// Sealing cost against libsodium's bare AEAD on the same bytes; reading, saving and snapshotting a
// large data package against the parse, serialise and seal they cannot avoid.
// Run by hand: build/bin/offline_bench

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "offline/records.h"
#include "offline/save_data.h"
#include "offline/sealed.h"
#include "offline/status.h"
#include "offline/store.h"

namespace {

using namespace orvane::offline;
namespace fs = std::filesystem;

// Built once, on the first call, with a random key. That call happens inside a benchmark, after
// `sodium_init` in `main`.
OfflineStore& bench_store() {
    static OfflineStore store{"/nonexistent", [] {
                                  StoreKey key;
                                  randombytes_buf(key.data(), key.size());
                                  return key;
                              }()};
    return store;
}

// Each iteration seals and opens once; the bytes counted are the plaintext size per iteration, not
// both directions.
void BM_SealAndOpen(benchmark::State& state) {
    const std::string plaintext(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        auto sealed = seal_bytes(bench_store(), "du-lieu", plaintext);
        auto opened = open_sealed(bench_store(), "du-lieu", *sealed);
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// This is the same round trip on bare libsodium with the same key, so the gap to `BM_SealAndOpen`
// is the wrapper's cost.
void BM_RawAead(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::string plaintext(size, 'x');
    // The ciphertext needs room for the authentication tag after the message.
    std::string cipher(size + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    std::string back(size, '\0');
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    const auto* key = bench_store().key.data();
    // The label is passed as additional data; 7 is the length of "du-lieu".
    const auto* label = reinterpret_cast<const unsigned char*>("du-lieu");
    for (auto _ : state) {
        // A fresh random nonce is drawn inside the timed loop, as each seal needs one.
        randombytes_buf(nonce, sizeof nonce);
        unsigned long long length = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(cipher.data()), &length,
                                                   reinterpret_cast<const unsigned char*>(plaintext.data()), size,
                                                   label, 7, nullptr, nonce, key);
        const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(back.data()), &length, nullptr,
            reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(), label, 7, nonce, key);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A data package of about 20 MB: customers, prepaid cards and server orders.
orvane::json::Json large_package() {
    using orvane::json::Json;
    // The top-level fields come first; the three large arrays are moved in at the end.
    Json data = {{"loai", "day-du"}, {"so_ngay_mat_mang", 7}, {"nguoi_dung", {{"ten", "Lê Thị Hoa"}}}};
    Json khach = Json::array(), the = Json::array(), don = Json::array();
    for (int i = 0; i < 71'500; ++i) {
        // The phone is "09" plus 10,000,000 + i; for example, i = 0 gives "0910000000". Every i up
        // to 71,499 stays ten digits and unique, and the card below uses the same key.
        khach.push_back({{"so_dien_thoai", "09" + std::to_string(10'000'000 + i)},
                         {"ten", "Khách hàng số " + std::to_string(i)},
                         {"ghi_chu", "Thích phòng yên tĩnh, trà gừng sau khi xoa bóp"}});
        the.push_back({{"id", i}, {"con_lai", 1'500'000 - i}, {"khach", "09" + std::to_string(10'000'000 + i)}});
        don.push_back({{"id", i},
                       {"dong", {{{"ten", "Gội đầu dưỡng sinh"}, {"gia", 250000}, {"so_luong", 1}}}},
                       {"tong", 250000}});
    }
    data["khach"] = std::move(khach);
    data["the_tra_truoc"] = std::move(the);
    data["don"] = std::move(don);
    return data;
}

// The fixture's state is static, so the package is built and saved once and then shared by every
// DataPackage benchmark. SetUp runs before each benchmark but returns at once after the first.
class DataPackage : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        if (store) return;
        // `mkdtemp` rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/orvane-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        auto opened = open_offline_store(root / "data");
        if (!opened) std::abort();
        store = std::move(opened).value();
        data = large_package();
        // Saving once gives the read benchmarks a file to read.
        if (!store || !save_offline_data_file(*store, data)) std::abort();
        // The file's size, not the JSON's, feeds the bytes-per-second figures and `file_MB`.
        size = fs::file_size(offline_data_path(*store));
    }
    static inline fs::path root;
    static inline std::unique_ptr<OfflineStore> store;
    static inline orvane::json::Json data;
    static inline std::uintmax_t size = 0;
};

BENCHMARK_DEFINE_F(DataPackage, ReadOfflineData)(benchmark::State& state) {
    for (auto _ : state) {
        auto read = read_offline_data(*store);
        if (!read) state.SkipWithError("package did not read");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    // This is in decimal megabytes: the size divided by 1,000,000.
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

// What start-up needs to choose its first page: whether the stored package reads, unbuilt.
BENCHMARK_DEFINE_F(DataPackage, ReadStoredPackage)(benchmark::State& state) {
    for (auto _ : state) {
        auto read = read_stored_package(*store);
        if (!read) state.SkipWithError("package did not read");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK_DEFINE_F(DataPackage, SaveOfflineData)(benchmark::State& state) {
    for (auto _ : state) {
        if (!save_offline_data_file(*store, data)) state.SkipWithError("package did not save");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// What any save must do at least: read the package's text, write it out, seal it.
BENCHMARK_DEFINE_F(DataPackage, BaselineParseSerialiseSeal)(benchmark::State& state) {
    // The dump is done once, outside timing; no byte count is set here, so compare times, not
    // throughput.
    const std::string text = orvane::json::dump(data);
    for (auto _ : state) {
        auto parsed = orvane::json::parse(text);
        auto sealed = seal_bytes(*store, kDataLabel, orvane::json::dump(*parsed));
        benchmark::DoNotOptimize(sealed);
    }
}

// What any read must do at least: parse the package once.
BENCHMARK_DEFINE_F(DataPackage, BaselineParse)(benchmark::State& state) {
    const std::string text = orvane::json::dump(data);
    for (auto _ : state) {
        auto parsed = orvane::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
}

// The command body with a full package, as the dispatcher hands it over (the value moves in).
BENCHMARK_DEFINE_F(DataPackage, SaveFullPackage)(benchmark::State& state) {
    for (auto _ : state) {
        // The copy is left out of timing because the dispatcher moves its value in; only the save
        // is measured.
        state.PauseTiming();
        orvane::json::Json copy = data;
        state.ResumeTiming();
        if (!save_offline_data(*store, std::move(copy), "le.hoa")) state.SkipWithError("save failed");
    }
}

// A partial package of 500 changed customers and 100 used-up cards merged into the stored one.
BENCHMARK_DEFINE_F(DataPackage, SavePartialPackage)(benchmark::State& state) {
    using orvane::json::Json;
    // The full package is restored first, so the partial merges into a known state.
    if (!save_offline_data(*store, Json(data), "le.hoa")) std::abort();
    Json partial = {{"khach", Json::array()}, {"the_tra_truoc", Json::array()}};
    for (int i = 0; i < 500; ++i) {
        // The step of 7 gives numbers 0910000000 to 0910003493, all already stored.
        partial["khach"].push_back({{"so_dien_thoai", "09" + std::to_string(10'000'000 + i * 7)}, {"ten", "Đổi tên"}});
    }
    // These are card ids 70,000–70,099, all present in the stored package, each set to zero
    // remaining.
    for (int i = 0; i < 100; ++i) partial["the_tra_truoc"].push_back({{"id", 70'000 + i}, {"con_lai", 0}});
    for (auto _ : state) {
        if (!save_offline_data(*store, partial, "le.hoa")) state.SkipWithError("save failed");
        state.PauseTiming();
        // Each timed merge is followed by an untimed full save, so every iteration starts from the
        // same package.
        if (!save_offline_data(*store, Json(data), "le.hoa")) std::abort();
        state.ResumeTiming();
    }
}

// The blocking body of offline_read_data.
BENCHMARK_DEFINE_F(DataPackage, Snapshot)(benchmark::State& state) {
    for (auto _ : state) {
        auto snapshot = offline_snapshot_json(*store, true, {"3fa9c0d1e2f3a4b5c6d7e8f90a1b2c3d", "Quầy", "1.1.0"});
        benchmark::DoNotOptimize(snapshot);
    }
}

// The body of offline_status, polled by the offline page.
BENCHMARK_DEFINE_F(DataPackage, Status)(benchmark::State& state) {
    for (auto _ : state) {
        auto status = offline_status_json(*store, true);
        benchmark::DoNotOptimize(status);
    }
}

// The sizes are 1 KiB, 64 KiB, 1 MiB and 20 MiB, the same for both so the rows pair up; 20 << 20
// is 20,971,520 bytes.
BENCHMARK(BM_SealAndOpen)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(20 << 20);
BENCHMARK(BM_RawAead)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(20 << 20);
// These are reported in milliseconds, as each iteration handles the whole package of about 20 MB.
BENCHMARK_REGISTER_F(DataPackage, ReadOfflineData)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(DataPackage, ReadStoredPackage)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(DataPackage, SaveOfflineData)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(DataPackage, BaselineParseSerialiseSeal)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(DataPackage, SaveFullPackage)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(DataPackage, SavePartialPackage)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(DataPackage, BaselineParse)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(DataPackage, Snapshot)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(DataPackage, Status)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Every random draw and AEAD call needs libsodium started, so the run stops with 1 if it
    // fails.
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The root is set only once a DataPackage benchmark's SetUp has run, so runs filtered to the
    // AEAD benchmarks skip the removal.
    if (!DataPackage::root.empty()) fs::remove_all(DataPackage::root);
    return 0;
}
