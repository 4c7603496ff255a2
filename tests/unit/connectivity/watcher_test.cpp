/*
 * Tests a connectivity watcher that probes the stored server origin once per cycle and counts
 * failures in a row. At the second failure in a row it marks the app offline, posts a loss text to
 * the main window and starts a delayed thread that may move that window to the offline page. A
 * later success marks it online again and posts a return text. The fixture swaps the probe, the
 * sleep and thread starting for recording lambdas, so each test scripts probe answers, drives
 * cycle() and runs posted UI work itself. Separate tests cover show_offline_page and
 * offline_check_connection, which share the online flag with the watcher.
 */
#include "connectivity/watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "main/main_fixture.h"
#include "main/app_state.h"
#include "main/windows.h"
#include "offline/records.h"
#include "temp_dir.h"

namespace orvane::testing {
namespace {

using std::chrono::seconds;
using connectivity::ConnectivityWatcher;
using connectivity::server_back_text;
using connectivity::server_lost_text;

// The origin kept in the settings; every probe is expected to be handed exactly this string, not
// the page address below.
const std::string kServer = "http://127.0.0.1:8123";
const std::string kServerPage = kServer + "/backoffice";
// false selects the texts for a page served by the server; true selects those for a locally served
// page such as mat-mang.html or the first-run view.
const std::string kLostOnServer(server_lost_text(false));
const std::string kBackOnServer(server_back_text(false));
const std::string kLostOnLocal(server_lost_text(true));
const std::string kBackOnLocal(server_back_text(true));

// The program's state in a fake shell with a HOME of its own, a probe that answers what the
// test scripts, a sleep that only records, and delayed-switch threads kept for the test to run.
class WatcherTest : public MainFixture {
protected:
    // Each test gets a temporary HOME of its own, so stored settings and data packages never carry
    // over, and a usable server address is stored so cycles have something to probe.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainFixture::SetUp());
        home = make_temp_dir("watcher");
        ASSERT_FALSE(home.empty());
        use_as_home(home);
        store_server(kServer);
    }
    // The store was opened inside home, so it is released before that directory is removed.
    void TearDown() override {
        state->offline_store.reset();
        remove_temp_dir(home);
        MainFixture::TearDown();
    }

    // The probe hands out scripted answers in order and records each origin. A probe with nothing
    // scripted fails the test and counts as a failure, and every probe must use a 5-second limit.
    // The sleep only records, and start_thread keeps the work so the test decides when the delayed
    // switch runs, or refuses it while refuse_threads is set.
    connectivity::WatcherParts parts() {
        return connectivity::WatcherParts{
            .probe =
                [this](const std::string& origin, int probe_seconds) {
                    probed.push_back(origin);
                    EXPECT_EQ(probe_seconds, 5);
                    EXPECT_FALSE(answers.empty()) << "a probe the test did not expect";
                    if (answers.empty()) return false;
                    const bool answer = answers.front();
                    answers.pop_front();
                    return answer;
                },
            .sleep = [this](seconds period) { slept.push_back(period); },
            .start_thread =
                [this](std::function<void()> work) {
                    if (refuse_threads) return false;
                    threads.push_back(std::move(work));
                    return true;
                },
        };
    }

    // Runs one cycle per answer, each followed by what it handed to the UI thread.
    void cycles(ConnectivityWatcher& watcher, std::initializer_list<bool> outcomes) {
        // One answer is queued per cycle and posted work is run right after it, so texts arrive in
        // cycle order.
        for (bool outcome : outcomes) {
            answers.push_back(outcome);
            watcher.cycle();
            app.run_posted();
        }
        // An answer left over means some cycle did not probe.
        EXPECT_TRUE(answers.empty());
    }

    // Saves a data package in a store under home/data; the delayed switch only moves the window
    // when such data can be read.
    void store_data_package(const std::string& json_text) {
        auto opened = offline::open_offline_store(home / "data");
        ASSERT_TRUE(opened.ok()) << opened.error();
        state->offline_store = std::move(opened).value();
        ASSERT_TRUE(offline::save_offline_data_file(*state->offline_store,
                                                    offline::Json::parse(json_text)).ok());
    }

    std::filesystem::path home;
    // FIFO of probe results, consumed front first.
    std::deque<bool> answers;
    std::vector<std::string> probed;
    std::vector<seconds> slept;
    // Delayed-switch work kept unrun; the test calls it directly.
    std::vector<std::function<void()>> threads;
    bool refuse_threads = false;
};

// Each text is a guarded call, so evaluating it on a page without the hook does nothing.
TEST_F(WatcherTest, TextsFitWhatTheMainWindowShows) {
    EXPECT_EQ(server_back_text(true), "window.__orvaneKetNoi && window.__orvaneKetNoi(true)");
    EXPECT_EQ(server_lost_text(true), "window.__orvaneKetNoi && window.__orvaneKetNoi(false)");
    EXPECT_EQ(server_back_text(false), "window.__orvaneCoMang && window.__orvaneCoMang()");
    EXPECT_EQ(server_lost_text(false), "window.__orvaneMatMang && window.__orvaneMatMang()");
}

// Each row gets its own app, state and watcher, so the failure count and flags never leak between
// rows.
TEST_F(WatcherTest, StateTable) {
    struct Case {
        const char* name;
        std::optional<std::string> page;  // none: no main window
        bool online_at_start;
        std::vector<bool> probes;
        bool online_after;
        std::vector<std::string> scripts;
        // How many delayed-switch threads were started; only a loss seen on the server page starts
        // one.
        std::size_t switch_threads;
        bool banner_cleared;  // the acknowledgement set before the cycles is gone
        std::uint32_t failures_after;
    };
    // Worked row "lost twice": false,false marks the app offline, posts the loss text and starts
    // thread 1. true resets the count to 0 and posts the return text. false,false loses it again
    // and starts thread 2, ending with 2 failures. Extra failures past the second only raise the
    // count, as in the row ending at 4.
    const Case cases[] = {
        {"one failure then a success", kServerPage, true, {false, true}, true, {}, 0, false, 0},
        {"failures apart", kServerPage, true, {false, true, false, true, false}, true, {}, 0, false, 1},
        {"two failures on the server site", kServerPage, true, {false, false}, false,
         {kLostOnServer}, 1, true, 2},
        {"later failures do nothing more", kServerPage, true, {false, false, false, false}, false,
         {kLostOnServer}, 1, true, 4},
        {"back after a loss", kServerPage, true, {false, false, true}, true,
         {kLostOnServer, kBackOnServer}, 1, true, 0},
        {"lost twice", kServerPage, true, {false, false, true, false, false}, false,
         {kLostOnServer, kBackOnServer, kLostOnServer}, 2, true, 2},
        {"success while online", kServerPage, true, {true, true}, true, {}, 0, false, 0},
        {"offline page hears the loss", "mat-mang.html", true, {false, false}, false,
         {kLostOnLocal}, 0, false, 2},
        {"offline page hears the return", "mat-mang.html", true, {false, false, true}, true,
         {kLostOnLocal, kBackOnLocal}, 0, false, 0},
        {"first-run view gets the local text", "index.html#thiet-lap", true, {false, false}, false,
         {kLostOnLocal}, 0, false, 2},
        {"started offline, first success", "mat-mang.html", false, {true}, true, {kBackOnLocal}, 0,
         false, 0},
        {"started offline, failures", "mat-mang.html", false, {false, false, false}, false, {}, 0,
         false, 3},
        {"no main window: lost", std::nullopt, true, {false, false}, false, {}, 0, false, 2},
        {"no main window: back", std::nullopt, false, {true}, true, {}, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApp fresh;
        auto fresh_state = std::make_shared<ApplicationState>();
        fresh_state->current_settings.server_address = kServer;
        fresh_state->is_online = c.online_at_start;
        // Starts acknowledged so a row can show that a loss on the server page cleared it.
        fresh_state->banner_acknowledged = true;
        fresh.manage(fresh_state);
        std::shared_ptr<FakeWindow> main_window;
        if (c.page) {
            ASSERT_TRUE(fresh.build_window(build_app_window(fresh, "chinh", *c.page)).ok());
            main_window = fresh.fake_window("chinh");
        }
        threads.clear();
        probed.clear();
        ConnectivityWatcher watcher(fresh, parts());
        // Posted work is not run here, so the check below can prove the texts were not evaluated
        // inside cycle().
        for (bool outcome : c.probes) {
            answers.push_back(outcome);
            watcher.cycle();
        }
        EXPECT_EQ(probed, std::vector<std::string>(c.probes.size(), kServer));
        EXPECT_EQ(fresh_state->is_online.load(), c.online_after);
        // The texts are handed to the UI thread; the watcher went on without waiting for them.
        if (main_window) { EXPECT_TRUE(main_window->scripts.empty()); }
        fresh.run_posted();
        if (main_window) { EXPECT_EQ(main_window->scripts, c.scripts); }
        EXPECT_EQ(threads.size(), c.switch_threads);
        EXPECT_EQ(fresh_state->banner_acknowledged.load(), !c.banner_cleared);
        EXPECT_EQ(watcher.failures(), c.failures_after);
        // The watcher itself never moves the window.
        if (main_window) { EXPECT_TRUE(main_window->navigations.empty()); }
    }
}

// A missing address, one on another host, or a blank one makes cycle() skip the probe and keep the
// count. Worked: one failure leaves 1; three unusable cycles keep 1; one more failure with kServer
// makes 2 and triggers the loss.
TEST_F(WatcherTest, CycleWithoutUsableStoredAddressChangesNothing) {
    auto main_window = open_main_window(kServerPage);
    ConnectivityWatcher watcher(app, parts());
    cycles(watcher, {false});
    for (std::optional<std::string> stored :
         {std::optional<std::string>(), std::optional<std::string>("http://spa.example"),
          std::optional<std::string>("   ")}) {
        store_server(stored);
        watcher.cycle();  // the probe would fail the test: nothing is answered for it
        EXPECT_EQ(watcher.failures(), 1u);
    }
    EXPECT_EQ(probed.size(), 1u);
    EXPECT_TRUE(state->is_online);
    EXPECT_TRUE(main_window->scripts.empty());
    // The count kept through those cycles: one more failure is the second in a row.
    store_server(kServer);
    cycles(watcher, {false});
    EXPECT_FALSE(state->is_online);
    EXPECT_EQ(main_window->scripts, std::vector<std::string>{kLostOnServer});
}

// run() never returns, so the logged sleep throws at the fifth event to end it. The order sleep,
// probe, sleep, probe, sleep shows that the 10-second wait comes before each probe.
TEST_F(WatcherTest, RunSleepsTheWholePeriodBeforeEveryProbe) {
    struct Stop {};
    std::vector<std::string> events;
    auto logged = parts();
    logged.sleep = [&events](seconds period) {
        events.push_back("sleep " + std::to_string(period.count()));
        if (events.size() >= 5) throw Stop{};
    };
    logged.probe = [&events](const std::string&, int) {
        events.push_back("probe");
        return true;
    };
    ConnectivityWatcher watcher(app, logged);
    EXPECT_THROW(watcher.run(), Stop);
    EXPECT_EQ(events, (std::vector<std::string>{"sleep 10", "probe", "sleep 10", "probe", "sleep 10"}));
}

// A refused thread still leaves the app offline and the text posted. Later, true then false,false
// loses the server again, and this time the thread is accepted, giving one kept thread and three
// texts.
TEST_F(WatcherTest, RefusedSwitchThreadSkipsOnlyThatSwitch) {
    auto main_window = open_main_window(kServerPage);
    ConnectivityWatcher watcher(app, parts());
    refuse_threads = true;
    cycles(watcher, {false, false});
    EXPECT_FALSE(state->is_online);
    EXPECT_EQ(main_window->scripts, std::vector<std::string>{kLostOnServer});
    refuse_threads = false;
    cycles(watcher, {true, false, false});
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(main_window->scripts,
              (std::vector<std::string>{kLostOnServer, kBackOnServer, kLostOnServer}));
}

// After the delay the switch looks at the flags and the stored data as they stand then.
TEST_F(WatcherTest, DelayedSwitch) {
    // The switch happens only with readable data present, no acknowledgement and the app still
    // offline when the thread runs.
    struct Case {
        const char* name;
        std::optional<std::string> data;  // none: store absent
        bool corrupt_data_file;
        bool acknowledged;
        bool back_online;
        bool switches;
    };
    const Case cases[] = {
        {"data stored, no acknowledgement", R"({"loai": "day-du", "khach": []})", false, false, false, true},
        {"old data still switches", R"({"loai": "day-du", "so_ngay_mat_mang": 1})", false, false, false, true},
        {"page acknowledged", R"({"loai": "day-du"})", false, true, false, false},
        {"server back within the delay", R"({"loai": "day-du"})", false, false, true, false},
        {"store absent", std::nullopt, false, false, false, false},
        {"data file does not open", R"({"loai": "day-du"})", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous row's store so the "store absent" row really has none.
        state->offline_store.reset();
        if (c.data) { ASSERT_NO_FATAL_FAILURE(store_data_package(*c.data)); }
        if (c.corrupt_data_file) {
            // Replaces the saved file's contents so that reading it fails.
            std::ofstream(offline::offline_data_path(*state->offline_store), std::ios::trunc) << "OVMM1 not sealed";
        }
        state->is_online = true;
        threads.clear();
        slept.clear();
        // Building a second window with label "chinh" fails while one is open, so the previous
        // row's window is closed first.
        if (auto old = app.fake_window("chinh")) { ASSERT_TRUE(old->close().ok()); }
        auto main_window = open_main_window(kServerPage);

        ConnectivityWatcher watcher(app, parts());
        cycles(watcher, {false, false});
        ASSERT_EQ(threads.size(), 1u);
        // Set after the loss cleared it but before the thread runs, since the switch reads the
        // flags only after its delay.
        if (c.acknowledged) state->banner_acknowledged = true;
        if (c.back_online) cycles(watcher, {true});
        // Runs the delayed work on the test thread; its recorded sleep is the 4-second delay.
        threads.front()();
        // The move is handed to the UI thread, not waited for.
        EXPECT_TRUE(main_window->navigations.empty());
        EXPECT_EQ(main_window->focus_count, 0);
        app.run_posted();

        // Only the delayed work sleeps; cycle() itself adds nothing to slept.
        EXPECT_EQ(slept, std::vector<seconds>{seconds(4)});
        if (c.switches) {
            EXPECT_EQ(main_window->navigations, std::vector<std::string>{"mat-mang.html"});
            // The relative page resolves to the local origin through FakeWindow::resolve.
            EXPECT_EQ(main_window->current_url, "orvane://localhost/mat-mang.html");
            EXPECT_EQ(main_window->focus_count, 1);
        } else {
            EXPECT_TRUE(main_window->navigations.empty());
            EXPECT_EQ(main_window->current_url, kServerPage);
            EXPECT_EQ(main_window->focus_count, 0);
        }
    }
}

TEST_F(WatcherTest, DelayedSwitchWithoutMainWindowDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(store_data_package(R"({"loai": "day-du"})"));
    auto main_window = open_main_window(kServerPage);
    ConnectivityWatcher watcher(app, parts());
    cycles(watcher, {false, false});
    ASSERT_EQ(threads.size(), 1u);
    // Closing removes the window from the app, so the switch finds no main window when it runs.
    ASSERT_TRUE(main_window->close().ok());
    threads.front()();
    app.run_posted();
    EXPECT_TRUE(main_window->navigations.empty());
    EXPECT_EQ(main_window->focus_count, 0);
}

// A refused navigation is still recorded but leaves the address unchanged, and neither failure
// escapes show_offline_page; once failures stop, the same call moves and focuses the window.
TEST_F(WatcherTest, ShowOfflinePageIgnoresFailuresOfTheWindow) {
    auto main_window = open_main_window(kServerPage);
    main_window->fail_navigation = "navigation refused";
    main_window->fail_focus = true;
    connectivity::show_offline_page(app);
    EXPECT_EQ(main_window->navigations, std::vector<std::string>{"mat-mang.html"});
    EXPECT_EQ(main_window->current_url, kServerPage);

    main_window->fail_navigation.reset();
    main_window->fail_focus = false;
    connectivity::show_offline_page(app);
    EXPECT_EQ(main_window->current_url, "orvane://localhost/mat-mang.html");
    EXPECT_EQ(main_window->focus_count, 1);
}

// The check probes the stored origin, sets the online flag to the answer and returns it. Without a
// usable address it probes nothing, keeps the flag and returns false. It never changes the
// watcher's count and never posts a text.
TEST_F(WatcherTest, CheckConnectionSetsTheFlagAndLeavesTheCount) {
    struct Case {
        std::optional<std::string> stored;
        bool online_before;
        std::optional<bool> probe;  // none: no probe expected
        bool answer;
        bool online_after;
    };
    const Case cases[] = {
        {std::nullopt, true, std::nullopt, false, true},
        {std::nullopt, false, std::nullopt, false, false},
        {"http://spa.example", true, std::nullopt, false, true},
        {kServer, false, true, true, true},
        {kServer, true, true, true, true},
        {kServer, true, false, false, false},
        {kServer, false, false, false, false},
    };
    auto main_window = open_main_window(kServerPage);
    ConnectivityWatcher watcher(app, parts());
    // Leaves one failure counted so the end can show the checks did not change it.
    cycles(watcher, {false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>") + (c.online_before ? " online" : " offline"));
        store_server(c.stored);
        state->is_online = c.online_before;
        std::vector<std::string> asked;
        const bool answer = connectivity::offline_check_connection(app, [&](const std::string& origin) {
            asked.push_back(origin);
            return c.probe.value_or(false);
        });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(state->is_online.load(), c.online_after);
        EXPECT_EQ(asked.size(), c.probe ? 1u : 0u);
        if (c.probe) { EXPECT_EQ(asked.front(), kServer); }
    }
    EXPECT_EQ(watcher.failures(), 1u);
    EXPECT_TRUE(main_window->scripts.empty());
}

// The check clears the flag without a text; the watcher's next success still announces the
// return, and after a successful check its next success announces nothing.
TEST_F(WatcherTest, CheckConnectionAndWatcherMeet) {
    // A local page, so the return is announced with the local text.
    auto main_window = open_main_window("mat-mang.html");
    ConnectivityWatcher watcher(app, parts());
    // The failed check sets the flag without a text; the watcher's next success sees the flag
    // false and announces the return.
    EXPECT_FALSE(connectivity::offline_check_connection(app, [](const std::string&) { return false; }));
    cycles(watcher, {true});
    EXPECT_EQ(main_window->scripts, std::vector<std::string>{kBackOnLocal});

    // This time the check sets the flag back first, so the watcher's success finds nothing changed
    // and posts no second text.
    state->is_online = false;
    EXPECT_TRUE(connectivity::offline_check_connection(app, [](const std::string&) { return true; }));
    cycles(watcher, {true});
    EXPECT_EQ(main_window->scripts, std::vector<std::string>{kBackOnLocal});
}

}  // namespace
}  // namespace orvane::testing
