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

std::string default_printer_choice() { return "Máy in mặc định của máy"; }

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

std::optional<PaperSize> default_media(const std::string& name) {
    Dest dest = named_dest(name);
    if (!dest) return std::nullopt;
    std::unique_ptr<cups_dinfo_t, DestInfoDeleter> info(
        cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info) return std::nullopt;
    // The user's own choice first, then the queue's. cupsGetDestMediaDefault is no help here:
    // it skips the queue's media-default and answers the locale's paper.
    std::string media;
    if (const char* chosen = cupsGetOption("media", dest->num_options, dest->options))
        media = chosen;
    else if (ipp_attribute_t* queue_default =
                 cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), "media"))
        if (const char* text = ippGetString(queue_default, 0, nullptr)) media = text;
    if (media.empty()) return std::nullopt;

    // CUPS measures in hundredths of a millimetre. A self-describing name ("iso_a4_210x297mm",
    // "custom_80x200mm_80x200mm") carries its own measures; the queue's table can misread custom
    // ones.
    if (const pwg_media_t* known = pwgMediaForPWG(media.c_str());
        known != nullptr && known->width > 0 && known->length > 0)
        return PaperSize{media, known->width / 100.0, known->length / 100.0};
    cups_size_t size{};
    if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest.get(), info.get(), media.c_str(),
                               CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
        size.width > 0 && size.length > 0)
        return PaperSize{media, size.width / 100.0, size.length / 100.0};
    return std::nullopt;
}

}  // namespace orvane::os
