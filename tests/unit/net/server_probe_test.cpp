#include "net/server_probe.h"

#include <gtest/gtest.h>

#include <string>

#include "base/product.h"
#include "test_server.h"

namespace orvane::testing {
namespace {

using net::server_reachable;

const std::string kManifest = R"({"ung_dung":"orvane","phien_ban":"1.2.0"})";

class ServerReachableTest : public ServerTest {};

TEST_F(ServerReachableTest, StatusesBelow500And503AreReachable) {
    struct Case {
        int status;
        bool reachable;
    };
    const Case cases[] = {{200, true}, {204, true},  {302, true},  {404, true},
                          {499, true}, {500, false}, {501, false}, {502, false},
                          {503, true}, {504, false}, {599, false}};
    for (const Case& c : cases) {
        const std::string label = "trang-thai-" + std::to_string(c.status);
        server().answer(label, {c.status, "x"});
        EXPECT_EQ(server_reachable(server().origin_of(label), 3), c.reachable) << c.status;
    }
}

TEST_F(ServerReachableTest, FailuresAreUnreachable) {
    EXPECT_FALSE(server_reachable("http://127.0.0.1:" + std::to_string(closed_port()), 1));
    EXPECT_FALSE(server_reachable("https://localhost:" + std::to_string(server().tls_port()), 1));
    // A redirect loop: the fifth redirect answer counts as no response.
    server().answer("vong",
                    TestServer::Answer(302).located(server().origin_of("vong") + std::string(kManifestPath)));
    EXPECT_FALSE(server_reachable(server().origin_of("vong"), 1));
    // The body is never waited for: a stalled one still counts as an answer.
    server().answer("than-treo", TestServer::Answer(200, kManifest).slow_body(5));
    EXPECT_TRUE(server_reachable(server().origin_of("than-treo"), 1));
}

// Any answer counts, also a redirect the client does not follow: from a plain origin off http(s),
// or (the same refusal) from https down to plain http. Reading the manifest still refuses both.
TEST_F(ServerReachableTest, ARefusedRedirectIsAnAnswer) {
    for (const char* location : {"ftp://spa.example/tai-ung-dung/may-tinh/phien-ban.json",
                                 "javascript:alert(1)"}) {
        SCOPED_TRACE(location);
        server().answer("chuyen-di", TestServer::Answer(302).located(location));
        EXPECT_TRUE(server_reachable(server().origin_of("chuyen-di"), 3));
        const auto read = net::http_get(get(server().origin_of("chuyen-di") + std::string(kManifestPath)));
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.failure(), net::HttpFailure::no_response);
    }
    // A followed redirect to an origin that does not answer is still no answer.
    server().answer("chuyen-toi-cong-dong",
                    TestServer::Answer(302).located("http://127.0.0.1:" + std::to_string(closed_port()) + "/x"));
    EXPECT_FALSE(server_reachable(server().origin_of("chuyen-toi-cong-dong"), 2));
}

}  // namespace
}  // namespace orvane::testing
