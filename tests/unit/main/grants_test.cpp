#include "main/grants.h"

#include <gtest/gtest.h>

#include <thread>

#include "main_fixture.h"

namespace orvane::testing {
namespace {

using GrantsTest = MainFixture;

TEST_F(GrantsTest, FirstGrantAllowsTheServersCommandsEverywhere) {
    grant_server_capability(app, "https://spa.example");
    ASSERT_EQ(app.capabilities.size(), 1u);
    const shell::CapabilitySet& set = app.capabilities.front();
    EXPECT_EQ(set.identifier, "may-chu-spa-1");
    EXPECT_EQ(set.remote_urls, std::vector<std::string>{"https://spa.example/*"});
    EXPECT_EQ(set.windows, std::vector<std::string>{"*"});
    EXPECT_EQ(set.webviews, std::vector<std::string>{"*"});
    // Those of the state's list that a server may call (the program's own: command_registry_test).
    EXPECT_EQ(set.permissions, (std::vector<std::string>{"allow-print-page", "allow-offline-status"}));
    EXPECT_EQ(state->granted_origins, std::vector<std::string>{"https://spa.example"});
}

TEST_F(GrantsTest, EachOriginOncePerRunNumberedInOrder) {
    grant_server_capability(app, "https://spa.example");
    grant_server_capability(app, "http://127.0.0.1:8080");
    grant_server_capability(app, "https://spa.example");
    grant_server_capability(app, "http://127.0.0.1:8080");
    ASSERT_EQ(app.capabilities.size(), 2u);
    EXPECT_EQ(app.capabilities[0].identifier, "may-chu-spa-1");
    EXPECT_EQ(app.capabilities[1].identifier, "may-chu-spa-2");
    EXPECT_EQ(app.capabilities[1].remote_urls, std::vector<std::string>{"http://127.0.0.1:8080/*"});
    EXPECT_EQ(app.capability_attempts.size(), 2u);
    EXPECT_EQ(state->granted_origins,
              (std::vector<std::string>{"https://spa.example", "http://127.0.0.1:8080"}));
}

TEST_F(GrantsTest, RefusedSetIsNotRecordedAndRetriedWithTheSameNumber) {
    grant_server_capability(app, "https://cu.example");
    app.refuse_capabilities = "identifier already used";
    grant_server_capability(app, "https://spa.example");
    EXPECT_EQ(state->granted_origins, std::vector<std::string>{"https://cu.example"});

    app.refuse_capabilities.reset();
    grant_server_capability(app, "https://spa.example");
    ASSERT_EQ(app.capability_attempts.size(), 3u);
    EXPECT_EQ(app.capability_attempts[1].identifier, "may-chu-spa-2");
    EXPECT_EQ(app.capability_attempts[2].identifier, "may-chu-spa-2");
    EXPECT_EQ(app.capabilities.back().identifier, "may-chu-spa-2");
    EXPECT_EQ(state->granted_origins,
              (std::vector<std::string>{"https://cu.example", "https://spa.example"}));
}

TEST_F(GrantsTest, OverlappingGrantsOfOneOriginAddOneSet) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([this] { grant_server_capability(app, "https://spa.example"); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(app.capability_attempts.size(), 1u);
    EXPECT_EQ(state->granted_origins.size(), 1u);
}

}  // namespace
}  // namespace orvane::testing
