#pragma once
// A fake application with the program's state.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_shell.h"
#include "main/app_state.h"
#include "main/windows.h"

namespace orvane::testing {

// A list as the command table hands it down: two a granted server may call too, one that the
// program's own pages keep.
inline const CommandNames kTestCommands = {
    {"print_page", true}, {"read_settings", false}, {"offline_status", true}};

class MainFixture : public ::testing::Test {
protected:
    void SetUp() override {
        state->commands = kTestCommands;
        app.manage(state);
    }

    void store_server(std::optional<std::string> address) {
        std::lock_guard lock(state->current_settings_mutex);
        state->current_settings.server_address = std::move(address);
    }

    // The main window as the setup hook builds it, on `page`.
    std::shared_ptr<FakeWindow> open_main_window(const std::string& page) {
        auto built = app.build_window(build_app_window(app, "chinh", page));
        EXPECT_TRUE(built.ok());
        return app.fake_window("chinh");
    }

    FakeApp app;
    std::shared_ptr<ApplicationState> state = std::make_shared<ApplicationState>();
};

}  // namespace orvane::testing
