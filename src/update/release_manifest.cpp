/*
 * Reads the release manifest and fetches it from a server. Fields come from `json::read_record` by
 * their position in `kFields`. The four text fields are filled through one pointer table, and the
 * notes are read as an array. The fetch uses the `update_agent` settings and turns every failure
 * into one of three texts for the setup page.
 */
#include "update/release_manifest.h"

#include <array>
#include <optional>
#include <utility>

#include "base/json.h"
#include "base/product.h"

namespace orvane::update {
namespace {

// The order is load-bearing: indices 0–3 match the `texts` table below, and index 4 is `ghi_chu`.
constexpr std::array<std::string_view, 5> kFields = {"ung_dung", "phien_ban", "tep", "chu_ky",
                                                     "ghi_chu"};
constexpr std::size_t kRequiredFields = 2;

constexpr std::string_view kNoConnection = "Không kết nối được. Kiểm tra mạng và địa chỉ phần mềm.";
constexpr std::string_view kNotOurs = "Địa chỉ này không phải phần mềm Orvane.";

std::string status_message(long status) {
    return "Máy chủ trả mã " + std::to_string(status) +
           ". Kiểm tra lại địa chỉ, hoặc phần mềm của spa chưa cập nhật bản có ứng dụng máy tính.";
}

Result<std::vector<std::string>> read_notes(const json::Json& value) {
    // A non-array value fails, and so does any element that is not text; one bad note fails the
    // whole manifest.
    if (!value.is_array()) return fail(json::invalid_type(value, "a sequence"));
    std::vector<std::string> notes;
    for (const json::Json& element : value) {
        auto text = json::as_text(element);
        if (!text) return text.failure();
        notes.push_back(std::move(text).value());
    }
    return notes;
}

}  // namespace

Result<ReleaseInformation> read_release_information(std::string_view text) {
    auto fields = json::read_record(text, kFields, "struct ReleaseInformation");
    if (!fields) return fields.failure();
    // Only the first two fields are checked; for example, a missing `phien_ban` fails with
    // missing_field("phien_ban").
    for (std::size_t i = 0; i < kRequiredFields; ++i) {
        if (!(*fields)[i]) return fail(json::missing_field(kFields[i]));
    }
    ReleaseInformation release;
    std::string* texts[] = {&release.ung_dung, &release.phien_ban, &release.tep, &release.chu_ky};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // An absent optional field leaves its string empty.
        if (!(*fields)[i]) continue;
        auto value = json::as_text(*(*fields)[i]);
        if (!value) return value.failure();
        *texts[i] = std::move(value).value();
    }
    if ((*fields)[4]) {
        auto notes = read_notes(*(*fields)[4]);
        if (!notes) return notes.failure();
        release.ghi_chu = std::move(notes).value();
    }
    return release;
}

net::HttpRequest update_agent() {
    net::HttpRequest request;
    request.user_agent = std::string(kUserAgent);
    request.connect_timeout = std::chrono::seconds(10);
    request.deadline = std::chrono::seconds(600);
    return request;
}

Result<ReleaseInformation> fetch_release_information(const std::string& origin,
                                                     net::Milliseconds deadline) {
    net::HttpRequest request = update_agent();
    request.url = origin + std::string(kManifestPath);
    // This replaces the 600 s deadline from `update_agent` with the caller's, which is 15 s by
    // default.
    request.deadline = deadline;
    request.max_body = kManifestMaxBytes;
    const net::HttpOutcome outcome = net::http_get(request);
    if (!outcome.ok()) {
        if (outcome.failure() == net::HttpFailure::body_unread) return fail(std::string(kNotOurs));
        return fail(std::string(kNoConnection));
    }
    const long status = outcome.response().status;
    // For example, 404 gives "Máy chủ trả mã 404. …"; codes below 400 go on to parsing.
    if (status >= 400) return fail(status_message(status));
    auto release = read_release_information(outcome.response().body);
    // A parse failure also becomes `kNotOurs`, so the reader's own text never reaches the page.
    if (!release || release->ung_dung != "orvane") return fail(std::string(kNotOurs));
    return release;
}

}  // namespace orvane::update
