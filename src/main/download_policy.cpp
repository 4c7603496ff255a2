#include "main/download_policy.h"

#include "base/url.h"
#include "main/app_state.h"
#include "os/files.h"
#include "os/folders.h"

namespace orvane {
namespace {

constexpr std::size_t kMaxNameBytes = 200;

bool from_stored_server(shell::App& app, const std::string& address) {
    const auto parsed = url::parse(address);
    if (!parsed) return false;
    const std::optional<std::string> origin = app.state<ApplicationState>().server_origin();
    // A blob: has the origin of the page that made it; data: and others have none.
    return origin && parsed->origin() == *origin;
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    for (const char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) name += c;
    }
    // A leading dot would hide the file; trailing dots and spaces confuse other systems.
    const auto first = name.find_first_not_of(". ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes;
        // Never end inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name.empty() ? "tai-ve" : name;
}

std::optional<std::string> handle_download(shell::App& app, const std::string& address,
                                           const std::string& suggested_name) {
    if (!from_stored_server(app, address)) return std::nullopt;
    const auto folder = os::download_dir();
    if (!folder) return std::nullopt;
    auto file = os::create_new_file(*folder, download_file_name(suggested_name));
    if (!file) return std::nullopt;
    return file->string();
}

}  // namespace orvane
