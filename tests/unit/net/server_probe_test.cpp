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

}  // namespace
}  // namespace orvane::testing
