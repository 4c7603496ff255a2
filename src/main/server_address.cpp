/*
 * Turns a typed server address into an origin text, or into a failure that carries a Vietnamese
 * message. stored_server_origin runs the same check over the saved settings on every call, so a
 * stored address that no longer passes yields none.
 */
#include "main/server_address.h"

#include "base/text.h"
#include "base/url.h"
#include "net/http_client.h"

namespace orvane {
namespace {

std::string invalid_address_message() {
    return "Địa chỉ không hợp lệ. Ví dụ đúng: " + std::string(kExampleServerAddress);
}

std::string plain_http_message() {
    return "Phần mềm chỉ kết nối qua https. Nhập địa chỉ không có http://, ví dụ: " +
           std::string(kExampleServerAddress);
}

}  // namespace

Result<std::string> normalize_server_address(std::string_view typed) {
    std::string text = trim_white_space(typed);
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (text.empty()) return fail("Chưa nhập địa chỉ phần mềm.");

    if (text.find("://") == std::string::npos) text = "https://" + text;
    const auto parsed = url::parse(text);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host) {
        return fail(invalid_address_message());
    }
    // Plain http is accepted only for hosts that net::is_local_server_host accepts.
    if (parsed->scheme == "http" && !net::is_local_server_host(*parsed->host)) return fail(plain_http_message());
    return parsed->origin();
}

std::optional<std::string> stored_server_origin(const ApplicationSettings& settings) {
    if (!settings.server_address) return std::nullopt;
    auto origin = normalize_server_address(*settings.server_address);
    if (!origin) return std::nullopt;
    return std::move(origin).value();
}

}  // namespace orvane
