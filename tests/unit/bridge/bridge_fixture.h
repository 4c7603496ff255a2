#pragma once
// The program's state in a fake shell, a settings file in a folder of its own, and calls from a
// chosen window.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatcher.h"
#include "fake_shell.h"
#include "main/app_state.h"
#include "main/windows.h"
#include "os/files.h"
#include "temp_dir.h"

namespace orvane::testing {

// Sets or clears an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The text a page's promise was rejected with, or a marker that says why there is none.
inline std::string rejected_text(const std::shared_ptr<PageAnswer>& answer) {
    std::lock_guard lock(answer->mutex);
    if (!answer->rejected) return "<not rejected>";
    return answer->rejected->is_string() ? answer->rejected->get<std::string>() : "<not a string>";
}

// The JSON text a page's promise was resolved with; otherwise a marker with the rejection.
inline std::string resolved_text(const std::shared_ptr<PageAnswer>& answer) {
    {
        std::lock_guard lock(answer->mutex);
        if (answer->resolved) return *answer->resolved;
    }
    return "<not resolved: " + rejected_text(answer) + ">";
}

class BridgeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder = make_temp_dir("bridge");
        ASSERT_FALSE(folder.empty());
        state->settings_file = folder / "com.kelvaro.orvane.desktop" / "cai-dat.json";
        state->commands = bridge::command_names();
        app.manage(state);
    }
    void TearDown() override { remove_temp_dir(folder); }

    void store(ApplicationSettings settings) {
        std::lock_guard lock(state->current_settings_mutex);
        state->current_settings = std::move(settings);
    }
    ApplicationSettings held() {
        std::lock_guard lock(state->current_settings_mutex);
        return state->current_settings;
    }
    std::optional<std::string> settings_file_text() { return os::read_file(state->settings_file); }

    std::shared_ptr<FakeWindow> open_window(const std::string& label, const std::string& page) {
        auto built = app.build_window(build_app_window(app, label, page));
        EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
        return app.fake_window(label);
    }

    // Hands one call to the handler as the shell does; `handled` is what the handler answered.
    std::shared_ptr<PageAnswer> call(std::string command, std::optional<shell::Json> arguments,
                                     const std::shared_ptr<FakeWindow>& caller, bool* handled = nullptr) {
        std::shared_ptr<PageAnswer> answer;
        const bool result =
            bridge::dispatch_command(app, make_call(std::move(command), std::move(arguments), caller, answer));
        if (handled) *handled = result;
        return answer;
    }

    std::filesystem::path folder;
    FakeApp app;
    std::shared_ptr<ApplicationState> state = std::make_shared<ApplicationState>();
};

}  // namespace orvane::testing
