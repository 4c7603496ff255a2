#include "os/printers.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvane::os {
namespace {

struct DestsDeleter {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

struct DestInfoDeleter {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

using DestList = std::unique_ptr<cups_dest_t, DestsDeleter>;
using Dest = std::unique_ptr<cups_dest_t, DestDeleter>;

DestList all_dests(int& count) {
    cups_dest_t* dests = nullptr;
    count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (count < 0) count = 0;
    return DestList(dests, DestsDeleter{count});
}

Dest named_dest(const std::string& name) {
    // A null name would ask for the default queue; an empty one names nothing.
    if (name.empty()) return nullptr;
    return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
}

}  // namespace

std::vector<std::string> printer_names() {
    int count = 0;
    DestList dests = all_dests(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests.get()[i];
        if (dest.instance != nullptr || dest.name == nullptr) continue;
        names.emplace_back(dest.name);
    }
    return names;
}

std::optional<std::string> default_printer() {
    int count = 0;
    DestList dests = all_dests(count);
    // The user's own default (lpoptions, LPDEST, PRINTER) wins over the server's, as in lp.
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests.get()[i];
        if (dest.is_default && dest.name != nullptr) return std::string(dest.name);
    }
    return std::nullopt;
}

PrinterState printer_state(const std::string& name) {
    Dest dest = named_dest(name);
    if (!dest) return {};
    PrinterState state;
    state.exists = true;
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    state.accepting = accepting != nullptr && std::strcmp(accepting, "true") == 0;
    const char* printer_state = cupsGetOption("printer-state", dest->num_options, dest->options);
    state.stopped = printer_state != nullptr && std::atoi(printer_state) == IPP_PSTATE_STOPPED;
    return state;
}

std::optional<Media> default_media(const std::string& name) {
    Dest dest = named_dest(name);
    if (!dest) return std::nullopt;
    std::unique_ptr<cups_dinfo_t, DestInfoDeleter> info(
        cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) return std::nullopt;
    cups_size_t size{};
    if (!cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(),
                                 CUPS_MEDIA_FLAGS_DEFAULT, &size))
        return std::nullopt;
    if (size.width <= 0 || size.length <= 0) return std::nullopt;
    // CUPS measures in hundredths of a millimetre.
    return Media{size.media, size.width / 100.0, size.length / 100.0};
}

}  // namespace orvane::os
