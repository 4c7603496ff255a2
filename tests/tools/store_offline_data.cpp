// Puts a data package into the offline store of the user that the environment names (HOME,
// XDG_DATA_HOME), as the server site's hand-over leaves it, so that end-to-end tests can start
// the program with stored data.
//     store_offline_data '{"loai": "day-du", ...}'

#include <cstdio>
#include <string>

#include "offline/records.h"
#include "offline/store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: store_offline_data JSON\n", stderr);
        return 2;
    }
    const auto data = orvane::offline::Json::parse(argv[1], nullptr, false);
    if (data.is_discarded()) {
        std::fputs("the data package is not JSON\n", stderr);
        return 2;
    }
    const auto store = orvane::offline::open_offline_store();
    if (!store) {
        std::fputs("the offline store does not open\n", stderr);
        return 1;
    }
    if (auto saved = orvane::offline::save_offline_data_file(*store, data); !saved) {
        std::fprintf(stderr, "%s\n", saved.error().c_str());
        return 1;
    }
    return 0;
}
