// Saves a data package into the offline store of the user that the environment names (HOME,
// XDG_DATA_HOME) the way the server site's hand-over does, so that end-to-end tests can start
// the program with stored data. SECONDS_AGO dates the save back (data that has grown old).
//     store_offline_data '{"loai": "day-du", ...}' [USER [SECONDS_AGO]]

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "offline/save_data.h"
#include "offline/store.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fputs("usage: store_offline_data JSON [USER [SECONDS_AGO]]\n", stderr);
        return 2;
    }
    const auto data = orvane::offline::Json::parse(argv[1], nullptr, false);
    if (data.is_discarded()) {
        std::fputs("the data package is not JSON\n", stderr);
        return 2;
    }
    const std::string user = argc > 2 ? argv[2] : "thu.ngan";
    std::uint64_t ago = 0;
    if (argc > 3) {
        const char* end = argv[3] + std::strlen(argv[3]);
        if (auto [rest, error] = std::from_chars(argv[3], end, ago); error != std::errc{} || rest != end) {
            std::fputs("SECONDS_AGO is not a number of seconds\n", stderr);
            return 2;
        }
    }
    const auto opened = orvane::offline::open_offline_store();
    if (!opened) {
        std::fprintf(stderr, "the offline store does not open: %s\n", opened.error().c_str());
        return 1;
    }
    const auto& store = opened.value();
    const auto then = [ago] {
        const std::uint64_t now = orvane::offline::now_unix_seconds();
        return now > ago ? now - ago : 0;
    };
    if (auto saved = orvane::offline::save_offline_data(*store, data, user, then); !saved) {
        std::fprintf(stderr, "%s\n", saved.error().c_str());
        return 1;
    }
    return 0;
}
