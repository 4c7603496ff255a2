/*
 * Tests the update manifest reader and fetcher. read_release_information must accept a manifest in
 * object or array form and refuse anything else. update_agent must carry its time limits and user
 * agent. Against the fixture server, fetch_release_information must map status codes, the size
 * limit, slow answers and failed connections onto the three user-facing messages below, compared
 * exactly with error().
 */
#include "update/release_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "test_server.h"

namespace orvane::testing {
namespace {

using namespace update;

// The exact error texts a failed fetch returns; tests compare them whole.
const std::string kNoConnection = "Không kết nối được. Kiểm tra mạng và địa chỉ phần mềm.";
const std::string kNotOurs = "Địa chỉ này không phải phần mềm Orvane.";

// The message for a status of 400 or more, with the code written in.
std::string status_message(int status) {
    return "Máy chủ trả mã " + std::to_string(status) +
           ". Kiểm tra lại địa chỉ, hoặc phần mềm của spa chưa cập nhật bản có ứng dụng máy tính.";
}

const std::string kFull =
    R"({"ung_dung":"orvane","phien_ban":"1.2.0","tep":"orvane-1.2.0.exe","chu_ky":"c2ln","ghi_chu":["Sửa lỗi in","Nhanh hơn"]})";

TEST(ReleaseManifest, ReadsObjectAndArrayForms) {
    // Fields in the order ung_dung, phien_ban, tep, chu_ky, ghi_chu; the array form gives them by
    // position in that same order.
    const ReleaseInformation full{
        "orvane", "1.2.0", "orvane-1.2.0.exe", "c2ln", {"Sửa lỗi in", "Nhanh hơn"}};
    // Only ung_dung and phien_ban are required; the rest default to empty.
    const ReleaseInformation bare{"orvane", "1.2.0", "", "", {}};
    struct Case {
        std::string text;
        ReleaseInformation expected;
    };
    const Case cases[] = {
        {kFull, full},
        {R"(["orvane","1.2.0","orvane-1.2.0.exe","c2ln",["Sửa lỗi in","Nhanh hơn"]])", full},
        {R"({"phien_ban":"1.2.0","ung_dung":"orvane"})", bare},
        {R"(["orvane","1.2.0"])", bare},
        {R"(["orvane","1.2.0","a.exe"])", {"orvane", "1.2.0", "a.exe", "", {}}},
        // Unknown keys are skipped whatever they hold; white space around the value is fine.
        {" \r\n\t{\"khac\":{\"sau\":[1,{\"x\":null}]},\"ung_dung\":\"orvane\",\"phien_ban\":\"1.2."
         "0\",\"them\":null}\n \n",
         bare},
        // The identifier is checked by the fetch, not the reader.
        {R"({"ung_dung":"Orvane","phien_ban":"x"})", {"Orvane", "x", "", "", {}}},
    };
    for (const Case& c : cases) {
        const auto read = read_release_information(c.text);
        ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
}

TEST(ReleaseManifest, RefusesWhatIsNotAManifest) {
    // Refused: empty text, HTML, a leading UTF-8 byte order mark, trailing text or a second value,
    // a repeated key, a missing required field, one or more than five array elements, null or a
    // number where a string or string list belongs, non-string notes, and a bare string or null.
    const char* cases[] = {
        "",
        "<!doctype html><html><body>Spa</body></html>",
        "\xEF\xBB\xBF{\"ung_dung\":\"orvane\",\"phien_ban\":\"1.2.0\"}",
        R"({"ung_dung":"orvane","phien_ban":"1.2.0"} {"ung_dung":"orvane","phien_ban":"1.2.0"})",
        R"({"ung_dung":"orvane","phien_ban":"1.2.0"}x)",
        R"({"ung_dung":"orvane","phien_ban":"1.2.0","phien_ban":"1.3.0"})",
        R"({"ung_dung":"orvane"})",
        R"({"phien_ban":"1.2.0"})",
        R"(["orvane"])",
        R"([])",
        R"(["orvane","1.2.0","a.exe","c2ln",[],"thua"])",
        R"({"ung_dung":"orvane","phien_ban":"1.2.0","tep":null})",
        R"({"ung_dung":"orvane","phien_ban":"1.2.0","ghi_chu":null})",
        R"({"ung_dung":"orvane","phien_ban":null})",
        R"({"ung_dung":"orvane","phien_ban":120})",
        R"({"ung_dung":"orvane","phien_ban":"1.2.0","ghi_chu":"mot dong"})",
        R"({"ung_dung":"orvane","phien_ban":"1.2.0","ghi_chu":["a",1]})",
        R"({"ung_dung":"orvane","phien_ban":"1.2.0","ghi_chu":[null]})",
        R"("orvane")",
        "null",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(read_release_information(text).ok()) << text;
    }
}

TEST(ReleaseManifest, UpdateAgentSettings) {
    const net::HttpRequest agent = update_agent();
    EXPECT_EQ(agent.connect_timeout, std::chrono::seconds(10));
    EXPECT_EQ(agent.deadline, std::chrono::seconds(600));
    EXPECT_EQ(agent.user_agent, kUserAgent);
}

class FetchReleaseTest : public ServerTest {};

// Each case stores its answer under a fresh label, then fetches that label's origin, so cases
// cannot see each other's answers.
TEST_F(FetchReleaseTest, AnswersByWhatTheServerSends) {
    const std::string bare = R"({"ung_dung":"orvane","phien_ban":"1.2.0"})";
    // bare is 41 bytes, so padding by to_limit makes the body exactly kManifestMaxBytes, which is
    // accepted; one more space is refused as kNotOurs. Trailing spaces alone are valid white
    // space.
    const std::size_t to_limit = kManifestMaxBytes - bare.size();
    struct Case {
        const char* label;
        TestServer::Answer answer;
        std::optional<std::string> message;  // none: accepted
    };
    const Case cases[] = {
        {"day-du", {200, kFull}, std::nullopt},
        {"mang-hai", {200, R"(["orvane","1.2.0"])"}, std::nullopt},
        {"ma-201", {201, kFull}, std::nullopt},
        {"vua-gioi-han", TestServer::Answer(200, bare).padded(to_limit), std::nullopt},
        {"qua-gioi-han", TestServer::Answer(200, bare).padded(to_limit + 1), kNotOurs},
        {"trang-html", {200, "<!doctype html><title>Spa</title>"}, kNotOurs},
        {"bom", {200, "\xEF\xBB\xBF" + kFull}, kNotOurs},
        {"hai-gia-tri", {200, kFull + kFull}, kNotOurs},
        {"null", {200, R"({"ung_dung":"orvane","phien_ban":"1.2.0","tep":null})"}, kNotOurs},
        {"sau-phan-tu", {200, R"(["orvane","1.2.0","a","b",[],"c"])"}, kNotOurs},
        {"lap-khoa",
         {200, R"({"ung_dung":"orvane","ung_dung":"orvane","phien_ban":"1.2.0"})"},
         kNotOurs},
        {"chu-hoa", {200, R"({"ung_dung":"Orvane","phien_ban":"1.2.0"})"}, kNotOurs},
        {"rong", {200, ""}, kNotOurs},
        {"khong-co", {404, "not here"}, status_message(404)},
        {"bao-tri", {503, kFull}, status_message(503)},
        {"ma-400", {400, ""}, status_message(400)},
        // Below 400 every status is read as a manifest.
        {"ma-399", {399, kFull}, std::nullopt},
    };
    for (const Case& c : cases) {
        server().answer(c.label, c.answer);
        const auto fetched = fetch_release_information(server().origin_of(c.label));
        if (!c.message) {
            ASSERT_TRUE(fetched.ok()) << c.label << ": " << fetched.error();
            EXPECT_EQ(fetched->ung_dung, "orvane") << c.label;
        } else {
            ASSERT_FALSE(fetched.ok()) << c.label;
            EXPECT_EQ(fetched.error(), *c.message) << c.label;
        }
    }
}

TEST_F(FetchReleaseTest, ReadsTheManifestPathOfTheOrigin) {
    server().answer("duong-dan", {200, kFull});
    const auto fetched = fetch_release_information(server().origin_of("duong-dan"));
    ASSERT_TRUE(fetched.ok()) << fetched.error();
    EXPECT_EQ(fetched->ghi_chu, (std::vector<std::string>{"Sửa lỗi in", "Nhanh hơn"}));
    // The fixture's own routes show the exact path: only it answers there on the plain origin.
    EXPECT_EQ(fetch_release_information(server().origin()).error(), status_message(404));
    EXPECT_EQ(std::string_view(kManifestPath).size(), 37u);
}

TEST_F(FetchReleaseTest, TimeAndConnectionFailures) {
    server().answer("cham-dau", TestServer::Answer(200, kFull).slow_head(3));
    server().answer("cham-than", TestServer::Answer(200, kFull).slow_body(3));
    const auto deadline = std::chrono::milliseconds(800);
    // The status line comes 3 s after start, past the 800 ms deadline, so the fetch reports no
    // connection.
    EXPECT_EQ(fetch_release_information(server().origin_of("cham-dau"), deadline).error(),
              kNoConnection);
    // Here the status has arrived and the body stalls past the deadline; that ends as kNotOurs
    // instead.
    EXPECT_EQ(fetch_release_information(server().origin_of("cham-than"), deadline).error(),
              kNotOurs);
    EXPECT_EQ(
        fetch_release_information("http://127.0.0.1:" + std::to_string(closed_port())).error(),
        kNoConnection);
    // An HTTPS fetch to the TLS listener, whose certificate is self-signed, also ends in
    // kNoConnection.
    EXPECT_EQ(fetch_release_information("https://localhost:" + std::to_string(server().tls_port()))
                  .error(),
              kNoConnection);
}

}  // namespace
}  // namespace orvane::testing
