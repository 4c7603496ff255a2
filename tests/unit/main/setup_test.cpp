#include "main/setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>

#include "test_server.h"
#include "main_fixture.h"
#include "offline/records.h"
#include "offline/store.h"
#include "temp_dir.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPageScript = "window.trangThuNghiem = true;";
const ProgramParts kParts{kPageScript, kTestCommands};

// The hook reads the user's folders from the environment, so each test gets its own.
class SetupTest : public TempHomeTest {
protected:
    SetupTest() : TempHomeTest("setup") {}

    fs::path settings_path() const {
        return root / "config" / "com.kelvaro.orvane.desktop" / "cai-dat.json";
    }
    void write_settings(const std::string& text) {
        fs::create_directories(settings_path().parent_path());
        std::ofstream(settings_path()) << text;
    }
    ApplicationState& state() { return app.state<ApplicationState>(); }

    FakeApp app;
};

TEST_F(SetupTest, FirstRunOpensTheSetupViewMaximized) {
    ASSERT_TRUE(setup_application(app, kParts).ok());
    ASSERT_EQ(app.windows.size(), 1u);
    const shell::WindowOptions& main = app.windows.front()->options;
    EXPECT_EQ(main.label, "chinh");
    EXPECT_EQ(main.url, "index.html#thiet-lap");
    EXPECT_EQ(main.title, "Orvane");
    EXPECT_EQ(main.inner_size.width, 1366);
    EXPECT_EQ(main.inner_size.height, 860);
    ASSERT_TRUE(main.min_inner_size);
    EXPECT_EQ(main.min_inner_size->width, 1024);
    EXPECT_EQ(main.min_inner_size->height, 640);
    EXPECT_TRUE(main.maximized);
    EXPECT_TRUE(main.resizable);
    EXPECT_TRUE(main.on_navigation);
    EXPECT_EQ(main.init_script, kPageScript);
    EXPECT_TRUE(webview_on_local_page(*app.window("chinh")));

    EXPECT_EQ(state().settings_file, settings_path());
    EXPECT_EQ(state().current_settings, default_settings());
    EXPECT_TRUE(app.capability_attempts.empty());
    EXPECT_TRUE(state().granted_origins.empty());
    EXPECT_TRUE(state().is_online);
    EXPECT_FALSE(state().banner_acknowledged);
    EXPECT_FALSE(state().pending.get());
    // Reading never creates the settings file.
    EXPECT_FALSE(fs::exists(settings_path()));
}

TEST_F(SetupTest, StoredServerOpensItsBackofficeAndIsGranted) {
    struct Case {
        const char* stored;
        const char* origin;
    };
    const Case cases[] = {
        {"https://spa.example", "https://spa.example"},
        {"Spa.Example/backoffice/", "https://spa.example"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
    };
    for (const Case& c : cases) {
        FakeApp fresh;
        write_settings(std::string(R"({"server_address": ")") + c.stored +
                       R"(", "receipt_printer": null, "print_directly": true})");
        ASSERT_TRUE(setup_application(fresh, kParts).ok()) << c.stored;
        auto main_window = fresh.fake_window("chinh");
        ASSERT_TRUE(main_window) << c.stored;
        EXPECT_EQ(main_window->options.url, std::string(c.origin) + "/backoffice");
        ASSERT_EQ(fresh.capabilities.size(), 1u) << c.stored;
        EXPECT_EQ(fresh.capabilities[0].identifier, "may-chu-spa-1");
        EXPECT_EQ(fresh.capabilities[0].remote_urls, std::vector<std::string>{std::string(c.origin) + "/*"});
        // The server's commands of the list handed down.
        EXPECT_EQ(fresh.capabilities[0].permissions,
                  (std::vector<std::string>{"allow-print-page", "allow-offline-status"}));
        auto& granted = fresh.state<ApplicationState>().granted_origins;
        EXPECT_EQ(granted, std::vector<std::string>{c.origin});
        // The stored text itself stays as the file had it.
        EXPECT_EQ(fresh.state<ApplicationState>().current_settings.server_address, c.stored);
    }
}

TEST_F(SetupTest, UnusableStoredAddressMeansFirstRun) {
    for (const char* stored : {"http://spa.example", "ftp://spa.example", "   "}) {
        FakeApp fresh;
        write_settings(std::string(R"({"server_address": ")") + stored + R"("})");
        ASSERT_TRUE(setup_application(fresh, kParts).ok()) << stored;
        EXPECT_EQ(fresh.fake_window("chinh")->options.url, "index.html#thiet-lap") << stored;
        EXPECT_TRUE(fresh.capability_attempts.empty()) << stored;
    }
}

TEST_F(SetupTest, RefusedGrantStillOpensTheServer) {
    write_settings(R"({"server_address": "https://spa.example"})");
    app.refuse_capabilities = "refused";
    ASSERT_TRUE(setup_application(app, kParts).ok());
    EXPECT_EQ(app.fake_window("chinh")->options.url, "https://spa.example/backoffice");
    EXPECT_TRUE(state().granted_origins.empty());
}

TEST_F(SetupTest, MainWindowThatCannotBeBuiltFailsTheHook) {
    app.fail_builds = "Không tạo được cửa sổ";
    auto result = setup_application(app, kParts);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Không tạo được cửa sổ");
}

TEST_F(SetupTest, OfflineStoreIsOpenedUnderTheLocalDataFolder) {
    ASSERT_TRUE(setup_application(app, kParts).ok());
    ASSERT_TRUE(state().offline_store);
    const std::string directory = state().offline_store->directory.string();
    EXPECT_EQ(directory.rfind((root / "data").string(), 0), 0u) << directory;
}

// With offline data on the machine the start waits for a probe of the server.
TEST_F(SetupTest, StartUpProbeChoosesBetweenServerAndOfflinePage) {
    {
        auto store = offline::open_offline_store();
        ASSERT_TRUE(store.ok()) << store.error();
        ASSERT_TRUE(offline::save_offline_data_file(**store, offline::Json::object()).ok());
    }
    TestServer server;
    server.start();
    server.answer("bao-tri", {503, "bảo trì"});
    server.answer("hong", {500, "lỗi"});
    struct Case {
        std::string origin;
        bool reachable;
    };
    const Case cases[] = {
        {server.origin_of("bao-tri"), true},
        {server.origin_of("hong"), false},
        {"http://127.0.0.1:" + std::to_string(closed_port()), false},
    };
    for (const Case& c : cases) {
        FakeApp fresh;
        write_settings(R"({"server_address": ")" + c.origin + R"("})");
        ASSERT_TRUE(setup_application(fresh, kParts).ok()) << c.origin;
        const ApplicationState& started = fresh.state<ApplicationState>();
        EXPECT_EQ(fresh.fake_window("chinh")->options.url, c.reachable ? c.origin + "/backoffice" : "mat-mang.html")
            << c.origin;
        EXPECT_EQ(started.is_online.load(), c.reachable) << c.origin;
        // Granted either way, ready for when the server is back.
        EXPECT_EQ(started.granted_origins, std::vector<std::string>{c.origin}) << c.origin;
    }
    server.stop();
}

TEST_F(SetupTest, BackgroundThreadsStartOnceTheMainWindowAndStateExist) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> started;
    const auto body = [&](const char* name) {
        return [&, name](shell::App& running) {
            // What each thread finds when it begins: the state and the main window.
            const bool ready = running.window("chinh") != nullptr &&
                               running.state<ApplicationState>().is_online.load();
            std::lock_guard lock(mutex);
            started.push_back(std::string(name) + (ready ? "" : " without main window"));
            changed.notify_all();
        };
    };
    ASSERT_TRUE(setup_application(app, kParts, {.update_checker = body("cap-nhat"),
                                        .connectivity_watcher = body("ket-noi")})
                    .ok());
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started.size() == 2; }));
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{"cap-nhat", "ket-noi"}));
}

}  // namespace
}  // namespace orvane::testing
