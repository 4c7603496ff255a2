#include "bridge/connect_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "bridge/dispatcher.h"
#include "fake_shell.h"
#include "main/app_state.h"
#include "main/server_address.h"
#include "main/windows.h"
#include "temp_dir.h"
#include "test_server.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Body served by both fixture servers. An address whose manifest is missing (404) or is an HTML
// page is refused, as the refusal cases show.
const std::string kManifest = R"({"ung_dung":"orvane","phien_ban":"1.2.0"})";

// Counts the work handed to the UI thread: an adoption posts once its checks have passed.
class CountingApp : public FakeApp {
public:
    void post(std::function<void()> work) override {
        // Counted before forwarding, and atomic because posting happens on pool threads while the
        // test thread reads the count.
        ++posts;
        FakeApp::post(std::move(work));
    }
    std::atomic<int> posts{0};
};

class ConnectServerTest : public ServerTest {
protected:
    void SetUp() override {
        root = make_temp_dir("connect");
        ASSERT_FALSE(root.empty());
        state->settings_file = root / "com.kelvaro.orvane.desktop" / "cai-dat.json";
        state->commands = bridge::command_names();
        app.manage(state);
        // Both names answer the same manifest, which gives the overlapping test two different
        // origins that are both accepted.
        server().answer("spa", {200, kManifest});
        server().answer("spa-khac", {200, kManifest});
    }
    void TearDown() override { remove_temp_dir(root); }

    std::shared_ptr<FakeWindow> open_window(const std::string& label, const std::string& page) {
        auto built = app.build_window(build_app_window(app, label, page));
        EXPECT_TRUE(built.ok());
        return app.fake_window(label);
    }

    // As the dispatcher runs it: on a pool thread, while the UI thread runs what is posted.
    Result<std::string> connect(const shell::WindowHandle& caller, const std::string& address) {
        // The answer depends on work posted to the UI thread (a failed navigation's text comes
        // back in it), so this thread runs posted work every 5 ms until the task settles.
        auto task = std::async(std::launch::async, [this, caller, address] {
            return bridge::connect_server(app, caller, address);
        });
        while (task.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            app.run_posted();
        return task.get();
    }

    std::optional<std::string> stored_address() {
        // The same mutex the code under test holds when it writes current_settings.
        std::lock_guard lock(state->current_settings_mutex);
        return state->current_settings.server_address;
    }

    fs::path root;
    CountingApp app;
    std::shared_ptr<ApplicationState> state = std::make_shared<ApplicationState>();
};

TEST_F(ConnectServerTest, FromTheFirstRunViewStoresGrantsAndMovesTheMainWindow) {
    auto main_window = open_window("chinh", "index.html#thiet-lap");
    const std::string origin = server().origin_of("spa");
    // Leading spaces and a trailing slash are dropped, so "  <origin>/ " is answered and stored as
    // <origin>.
    const auto answer = connect(main_window, "  " + origin + "/ ");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, origin);

    EXPECT_EQ(read_settings_file(state->settings_file).server_address, origin);
    EXPECT_EQ(stored_address(), origin);
    ASSERT_EQ(app.capabilities.size(), 1u);
    EXPECT_EQ(app.capabilities[0].remote_urls, std::vector<std::string>{origin + "/*"});
    EXPECT_EQ(state->granted_origins, std::vector<std::string>{origin});
    EXPECT_EQ(main_window->navigations, std::vector<std::string>{origin + "/backoffice"});
    EXPECT_EQ(main_window->current_url, origin + "/backoffice");
    EXPECT_EQ(main_window->focus_count, 1);
    EXPECT_FALSE(main_window->closed);

    // Again with the same server: the file is written and the window moves again, no new grant.
    fs::remove(state->settings_file);
    auto settings_window = open_window("cai-dat", "index.html#cai-dat");
    ASSERT_TRUE(connect(settings_window, origin).ok());
    EXPECT_TRUE(fs::exists(state->settings_file));
    EXPECT_EQ(app.capabilities.size(), 1u);
    EXPECT_EQ(main_window->navigations.size(), 2u);
}

TEST_F(ConnectServerTest, FromTheSettingsWindowKeepsThePrinterAndClosesThatWindow) {
    {
        std::lock_guard lock(state->current_settings_mutex);
        // The second field must survive the change of address, as the expected settings below
        // show.
        state->current_settings = {"https://cu.example", "Quầy lễ tân", false};
    }
    auto main_window = open_window("chinh", "https://cu.example/backoffice");
    auto settings_window = open_window("cai-dat", "index.html#cai-dat");
    const std::string origin = server().origin_of("spa");
    ASSERT_TRUE(connect(settings_window, origin).ok());

    const ApplicationSettings expected{origin, "Quầy lễ tân", false};
    EXPECT_EQ(read_settings_file(state->settings_file), expected);
    // A call from "cai-dat" closes that window and leaves the main window open, moved to the new
    // origin.
    EXPECT_TRUE(settings_window->closed);
    EXPECT_FALSE(app.fake_window("cai-dat"));
    EXPECT_FALSE(main_window->closed);
    EXPECT_EQ(main_window->current_url, origin + "/backoffice");
}

TEST_F(ConnectServerTest, RefusalsChangeNothing) {
    server().answer("khong-co", {404, "not found"});
    server().answer("trang-web", {200, "<!doctype html><title>Spa</title>"});
    // A port with nothing listening, for the connection-failure case.
    const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
    struct Case {
        const char* what;
        std::string page;  // of the calling window
        std::string address;
        std::string message;
    };
    // The address errors are taken from normalize_server_address itself, so these cases follow its
    // wording.
    const Case cases[] = {
        {"empty address", "index.html#thiet-lap", "   ", normalize_server_address("   ").error()},
        {"plain http elsewhere", "index.html#thiet-lap", "http://spa.example",
         normalize_server_address("http://spa.example").error()},
        {"no manifest", "index.html#thiet-lap", server().origin_of("khong-co"),
         "Máy chủ trả mã 404. Kiểm tra lại địa chỉ, hoặc phần mềm của spa chưa cập nhật bản có ứng "
         "dụng máy tính."},
        {"not ours", "index.html#thiet-lap", server().origin_of("trang-web"),
         "Địa chỉ này không phải phần mềm Orvane."},
        {"nothing there", "index.html#thiet-lap", closed,
         "Không kết nối được. Kiểm tra mạng và địa chỉ phần mềm."},
    };
    for (const Case& c : cases) {
        // Each case gets its own app and state, sharing only the settings path, so nothing done by
        // the fixture's app can hide a change.
        FakeApp fresh;
        auto fresh_state = std::make_shared<ApplicationState>();
        fresh_state->settings_file = state->settings_file;
        fresh.manage(fresh_state);
        auto built = fresh.build_window(build_app_window(fresh, "chinh", c.page));
        ASSERT_TRUE(built.ok());
        auto main_window = fresh.fake_window("chinh");

        auto task = std::async(std::launch::async,
                               [&] { return bridge::connect_server(fresh, *built, c.address); });
        while (task.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            fresh.run_posted();
        const auto answer = task.get();
        ASSERT_FALSE(answer.ok()) << c.what;
        EXPECT_EQ(answer.error(), c.message) << c.what;
        // The shared path must still be absent: no refusal writes the file.
        EXPECT_FALSE(fs::exists(state->settings_file)) << c.what;
        EXPECT_FALSE(fresh_state->current_settings.server_address) << c.what;
        EXPECT_TRUE(fresh.capability_attempts.empty()) << c.what;
        EXPECT_TRUE(main_window->navigations.empty()) << c.what;
    }
}

TEST_F(ConnectServerTest, FailedSettingsWriteAnswersTheWritersTextAndStaysPut) {
    // A file where the settings folder should be: the write cannot succeed.
    std::ofstream(root / "khong-phai-thu-muc") << "x";
    state->settings_file = root / "khong-phai-thu-muc" / "cai-dat.json";
    const std::string origin = server().origin_of("spa");
    // The writer's own error is recorded first, so the comparison below does not depend on its
    // wording.
    const auto writer =
        save_settings_file(state->settings_file, ApplicationSettings{origin, std::nullopt, true});
    ASSERT_FALSE(writer.ok());

    auto main_window = open_window("chinh", "index.html#thiet-lap");
    const auto answer = connect(main_window, origin);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), writer.error());
    // Kept in memory (the navigation policy already follows it), but not granted nor shown.
    EXPECT_EQ(stored_address(), origin);
    EXPECT_TRUE(app.capability_attempts.empty());
    EXPECT_TRUE(main_window->navigations.empty());
    EXPECT_EQ(main_window->current_url, "orvane://localhost/index.html#thiet-lap");
}

TEST_F(ConnectServerTest, MainWindowThatDoesNotMoveAnswersItsTextAfterStoringAndGranting) {
    auto main_window = open_window("chinh", "index.html#thiet-lap");
    main_window->fail_navigation = "Không mở được trang.";
    auto settings_window = open_window("cai-dat", "index.html#cai-dat");
    const std::string origin = server().origin_of("spa");
    // By the time the navigation fails, the file is written and the origin granted. The settings
    // window stays open because closing it comes after the move.
    const auto answer = connect(settings_window, origin);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Không mở được trang.");
    EXPECT_EQ(read_settings_file(state->settings_file).server_address, origin);
    EXPECT_EQ(state->granted_origins, std::vector<std::string>{origin});
    EXPECT_FALSE(settings_window->closed);
}

TEST_F(ConnectServerTest, OverlappingCallsLeaveFileStateAndMainWindowAgreeing) {
    auto main_window = open_window("chinh", "index.html#thiet-lap");
    const std::string first = server().origin_of("spa");
    const std::string second = server().origin_of("spa-khac");
    for (int round = 0; round < 5; ++round) {
        // Each round starts from the first-run view, so both calls are made from the page they
        // accept.
        ASSERT_TRUE(main_window->navigate("index.html#thiet-lap").ok());
        const int posted_before = app.posts;
        auto a = std::async(std::launch::async,
                            [&] { return bridge::connect_server(app, main_window, first); });
        auto b = std::async(std::launch::async,
                            [&] { return bridge::connect_server(app, main_window, second); });
        const auto ready = [](auto& task) {
            return task.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
        };
        // Both calls must be past their local-page check before either adoption moves the main
        // window off the first-run view; a slow thread start would otherwise be refused.
        while (app.posts - posted_before < 2 && !ready(a) && !ready(b)) {
        }
        while (!ready(a) || !ready(b)) app.run_posted();
        const auto first_answer = a.get();
        const auto second_answer = b.get();
        ASSERT_TRUE(first_answer.ok()) << first_answer.error();
        ASSERT_TRUE(second_answer.ok()) << second_answer.error();
        const auto stored = stored_address();
        ASSERT_TRUE(stored);
        EXPECT_EQ(read_settings_file(state->settings_file).server_address, stored);
        EXPECT_EQ(main_window->current_url, *stored + "/backoffice");
    }
}

}  // namespace
}  // namespace orvane::testing
