/*
 * Tests net::http_get against a local test server, plus the two pure helpers that decide where a
 * redirect may go. Each fixture test builds a request with get(), sends it, and checks one of two
 * things: the delivered status and body, or the HttpFailure kind of a failed outcome. The redirect
 * tests pin down the chain limit and which answers are followed or delivered. They also check that
 * redirect_target and is_local_server_host agree on which hosts may be reached over plain http.
 * The deadline, body size, certificate and proxy tests fix the failure kind each problem reports.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/json.h"
#include "test_server.h"

namespace orvane::testing {
namespace {

using net::HttpFailure;
using net::HttpOutcome;

// Builds the text streamed after a failed assertion. On success it gives the status; otherwise it
// gives the failure kind as its integer value, followed by the outcome's detail.
std::string describe(const HttpOutcome& outcome) {
    if (outcome.ok()) return "status " + std::to_string(outcome.response().status);
    return "failure " + std::to_string(int(outcome.failure())) + ": " + outcome.detail;
}

// Adds nothing to ServerTest; it only gives the tests here a suite name of their own.
class HttpClientTest : public ServerTest {};

TEST_F(HttpClientTest, DeliversStatusAndBodyWithOurUserAgent) {
    const HttpOutcome outcome = net::http_get(get(server().url("/hoi-lai")));
    // ASSERT rather than EXPECT, so the test stops before response() is read from a failed
    // outcome.
    ASSERT_TRUE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.response().status, 200);
    // The body is JSON holding the request headers the server received. Host is expected with the
    // server's port appended.
    const auto headers = json::Json::parse(outcome.response().body);
    EXPECT_EQ(headers.at("User-Agent"), std::string(kUserAgent));
    EXPECT_EQ(headers.at("Host"), "127.0.0.1:" + std::to_string(server().port()));
}

// An error status is still an ok() outcome with its body dropped. Callers must look at the status,
// not ok(), to tell a 404 from a success.
TEST_F(HttpClientTest, ErrorStatusCarriesNoBody) {
    const HttpOutcome outcome = net::http_get(get(server().url("/tra?status=404&body=trang-loi")));
    ASSERT_TRUE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.response().status, 404);
    EXPECT_EQ(outcome.response().body, "");
}

TEST_F(HttpClientTest, RedirectRule) {
    struct Case {
        std::string path;
        long status;  // 0: fails as no response
        const char* body;
    };
    // Read together, the rows put the chain limit between the paths with 4 and 5. At the limit,
    // 300 to 398 count as redirect answers, while 399 and 404 are delivered.
    const Case cases[] = {
        {"/chuyen/1?ma=301", 200, "dich"},
        {"/chuyen/1?ma=302", 200, "dich"},
        {"/chuyen/1?ma=303", 200, "dich"},
        {"/chuyen/1?ma=307", 200, "dich"},
        {"/chuyen/1?ma=308", 200, "dich"},
        {"/chuyen/4", 200, "dich"},
        // A fifth redirect answer ends the chain.
        {"/chuyen/5", 0, ""},
        {"/chuyen/5?ma=308", 0, ""},
        // After four, any 300 to 398 fails, followed kind or not; 399 is delivered.
        {"/chuyen/4?cuoi=300", 0, ""},
        {"/chuyen/4?cuoi=304", 0, ""},
        {"/chuyen/4?cuoi=398", 0, ""},
        {"/chuyen/4?cuoi=399", 399, "dich"},
        {"/chuyen/4?cuoi=404", 404, ""},
        // Before the limit, answers that are not followed are delivered with their body.
        {"/chuyen/0?cuoi=300", 300, "dich"},
        {"/chuyen/3?cuoi=304", 304, ""},
        {"/tra?status=302&body=khong-noi-den", 302, "khong-noi-den"},
        {"/chuyen/1?ma=300", 300, ""},
        // Only http and https are followed.
        {"/tra?status=302&location=ftp://127.0.0.1/tep", 0, ""},
        {"/tra?status=302&location=file:///etc/passwd", 0, ""},
    };
    for (const Case& c : cases) {
        const HttpOutcome outcome = net::http_get(get(server().url(c.path)));
        // A zero status means the row must fail, and only with no_response; the body checks are
        // skipped for it.
        if (c.status == 0) {
            ASSERT_FALSE(outcome.ok()) << c.path << ": " << describe(outcome);
            EXPECT_EQ(outcome.failure(), HttpFailure::no_response) << c.path;
            continue;
        }
        // An ASSERT inside the loop ends the whole test at the first bad row, so later rows go
        // unchecked until it passes. The path in each message names the row.
        ASSERT_TRUE(outcome.ok()) << c.path << ": " << describe(outcome);
        EXPECT_EQ(outcome.response().status, c.status) << c.path;
        EXPECT_EQ(outcome.response().body, c.body) << c.path;
    }
}

// A 307 to a different origin of the same test server is followed, so a redirect may leave the
// first host.
TEST_F(HttpClientTest, RedirectToAnotherHostIsFollowed) {
    const std::string target = server().origin_of("noi-khac");
    server().answer("noi-khac", {200, "da-toi"});
    const HttpOutcome outcome =
        net::http_get(get(server().url("/tra?status=307&location=" + target + "/a")));
    ASSERT_TRUE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.response().body, "da-toi");
}

// redirect_target gives the resolved address, or an empty optional when it refuses. The rows show
// several rules: a relative path resolves against the current directory, the fragment is dropped,
// a scheme-relative location takes the current scheme, scheme and host are lowercased, and an
// explicit 443 is removed.
TEST(RedirectTarget, ResolvesAgainstTheCurrentAddressAndRefusesDowngrades) {
    struct Case {
        const char* current;
        const char* location;
        const char* target;  // nullptr: refused
    };
    const Case cases[] = {
        {"https://spa.example/a/b", "c", "https://spa.example/a/c"},
        {"https://spa.example/a/b", "/x?y=1#z", "https://spa.example/x?y=1"},
        {"https://spa.example/a", "//other.example/p", "https://other.example/p"},
        {"http://127.0.0.1:8080/a", "https://spa.example/", "https://spa.example/"},
        {"https://spa.example/a", "HTTPS://SPA.example:443/b", "https://spa.example/b"},
        // Down to plain http only for the hosts the address rules let use it.
        {"https://spa.example/a", "http://spa.example/a", nullptr},
        {"https://spa.example/a", "http://10.0.0.5/a", nullptr},
        {"https://spa.example/a", "http://localhost:8080/a", "http://localhost:8080/a"},
        {"https://spa.example/a", "http://127.0.0.1/a", "http://127.0.0.1/a"},
        {"https://spa.example/a", "http://may.localhost/a", "http://may.localhost/a"},
        {"http://localhost/a", "http://spa.example/a", "http://spa.example/a"},
        {"https://spa.example/a", "ftp://spa.example/a", nullptr},
        {"https://spa.example/a", "javascript:alert(1)", nullptr},
        {"https://spa.example/a", "http://[::1", nullptr},
    };
    for (const Case& c : cases) {
        const auto target = net::redirect_target(c.current, c.location);
        if (!c.target) {
            // value_or("") prints whatever target came back where none was expected.
            EXPECT_FALSE(target) << c.location << " -> " << target.value_or("");
        } else {
            // A refusal shows up as "(refused)" in the mismatch message instead of an empty
            // optional being compared.
            EXPECT_EQ(target.value_or("(refused)"), c.target) << c.location;
        }
    }
}

TEST(IsLocalServerHost, OnlyLoopbackNames) {
    for (const char* host : {"localhost", "127.0.0.1", "spa.localhost", "a.b.localhost", ".localhost"}) {
        EXPECT_TRUE(net::is_local_server_host(host)) << host;
    }
    for (const char* host : {"", "localhost.", "Localhost", "127.0.0.2", "[::1]", "xlocalhost", "localhost.vn"}) {
        EXPECT_FALSE(net::is_local_server_host(host)) << host;
    }
}

// A redirect goes down to plain http exactly for the hosts a typed address may name with http://.
TEST(RedirectTarget, PlainHttpHostsAreTheAddressRulesOnes) {
    // An https-to-http redirect must be allowed exactly when is_local_server_host says yes, so a
    // change made to one rule but not the other fails here. "xlocalhost" and "localhost.example"
    // show that the suffix match needs the leading dot.
    for (const char* host :
         {"localhost", "127.0.0.1", "a.localhost", "b.c.localhost", "localhost.example",
          "127.0.0.2", "[::1]", "spa.example", "xlocalhost"}) {
        const bool allowed =
            net::redirect_target("https://spa.example/", std::string("http://") + host + "/")
                .has_value();
        EXPECT_EQ(allowed, net::is_local_server_host(host)) << host;
    }
}

// Both paths are slower than the 700 ms deadline: one stalls before sending the status, the other
// after it. The failure kind tells which phase ran out.
TEST_F(HttpClientTest, DeadlineBeforeTheStatusAndWhileTheBodyComes) {
    net::HttpRequest slow_head = get(server().url("/cham-dau?giay=3"));
    slow_head.deadline = std::chrono::milliseconds(700);
    HttpOutcome outcome = net::http_get(slow_head);
    ASSERT_FALSE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.failure(), HttpFailure::deadline_before_status);

    net::HttpRequest slow_body = get(server().url("/cham-than?giay=3"));
    slow_body.deadline = std::chrono::milliseconds(700);
    outcome = net::http_get(slow_body);
    ASSERT_FALSE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.failure(), HttpFailure::body_unread);

    // Without the body there is nothing to wait for once the status is in.
    slow_body.read_body = false;
    // The same slow request with read_body off is ok as soon as the 200 arrives.
    outcome = net::http_get(slow_body);
    ASSERT_TRUE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.response().status, 200);
}

// max_body is inclusive: 100001 bytes fail and exactly 100000 are delivered in full. Going over
// the limit reports body_unread, the same kind as a stalled body.
TEST_F(HttpClientTest, BodyLimit) {
    net::HttpRequest request = get(server().url("/lon?bytes=100001"));
    request.max_body = 100000;
    HttpOutcome outcome = net::http_get(request);
    ASSERT_FALSE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.failure(), HttpFailure::body_unread);

    // Only the URL changes, so max_body is still 100000.
    request.url = server().url("/lon?bytes=100000");
    outcome = net::http_get(request);
    ASSERT_TRUE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.response().body.size(), 100000u);
}

TEST_F(HttpClientTest, SelfSignedCertificateIsRefused) {
    // The TLS port's certificate is refused whether the host is given by name or by IP address.
    // The refusal is reported as no_response, not as a kind of its own.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        const HttpOutcome outcome =
            net::http_get(get("https://" + std::string(host) + ":" +
                              std::to_string(server().tls_port()) + "/hoi-lai"));
        ASSERT_FALSE(outcome.ok()) << host << ": " << describe(outcome);
        EXPECT_EQ(outcome.failure(), HttpFailure::no_response) << host;
    }
}

// Connecting to a closed port is refused and reported as no_response.
TEST_F(HttpClientTest, NothingListeningIsNoResponse) {
    const HttpOutcome outcome =
        net::http_get(get("http://127.0.0.1:" + std::to_string(closed_port()) + "/"));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.failure(), HttpFailure::no_response);
}

TEST_F(HttpClientTest, ProxyVariablesAreIgnored) {
    // Each proxy variable, in both cases, points at a closed port. Had the client used any of
    // them, the request would fail there instead of reaching the server.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port());
    const char* names[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                           "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    for (const char* name : names) ::setenv(name, nowhere.c_str(), 1);
    const HttpOutcome outcome = net::http_get(get(server().url("/hoi-lai")));
    // The variables are unset before the ASSERT, so an early return cannot leave them set for
    // later tests. Values they held before the test are not restored.
    for (const char* name : names) ::unsetenv(name);
    ASSERT_TRUE(outcome.ok()) << describe(outcome);
    EXPECT_EQ(outcome.response().status, 200);
}

}  // namespace
}  // namespace orvane::testing
