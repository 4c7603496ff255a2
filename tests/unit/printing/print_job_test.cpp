/*
 * Tests how a print request on a window becomes either the system dialog or a silent job on a
 * named queue. The fixture fakes the print system with three maps and a default queue, which the
 * PrinterQueries lambdas read whenever a job asks. request_print with directly false opens the
 * dialog at once, while true posts the job, which only runs when app.run_posted() is called. Each
 * window records its print requests in prints, and its completion handlers in print_done, which a
 * test calls with success or failure to stand in for the engine finishing.
 */
#include "printing/print_job.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "fake_shell.h"

namespace orvane::printing {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// A print system with a few queues; each test changes what it needs.
class PrintJobTest : public ::testing::Test {
protected:
    // Both queues start in the state that prints, and only RECEIPT names a paper, so a print on
    // the default Van-phong queue carries no paper size.
    void SetUp() override {
        queues["RECEIPT"] = {true, true, false};
        queues["Van-phong"] = {true, true, false};
        media["RECEIPT"] = PaperSize{"om_receipt_80x200mm", 80, 200};
        // Each lambda captures this and reads the fields when called, so a test that changes
        // queues or default_queue before print_in changes what the job sees; an unknown name
        // yields a default PrinterState{}.
        queries = PrinterQueries{
            [this] { return default_queue; },
            [this](const std::string& name) {
                // Every queue lookup is logged here, which lets the dialog-only test prove the
                // print system was never consulted.
                asked.push_back(name);
                auto found = queues.find(name);
                return found == queues.end() ? os::PrinterState{} : found->second;
            },
            [this](const std::string& name) -> std::optional<PaperSize> {
                auto found = media.find(name);
                if (found == media.end()) return std::nullopt;
                return found->second;
            }};
    }
    void TearDown() override {
        // A finished job's handler holds its window; the fake keeps handlers for ever.
        for (const auto& window : opened) window->print_done.clear();
    }

    // Windows are found by label, and a closed one is gone (fake_window then returns nullptr), so
    // tests close each window before reusing its label; keeping it in opened lets TearDown reach
    // its handlers.
    std::shared_ptr<FakeWindow> open(const std::string& label) {
        shell::WindowOptions options;
        options.label = label;
        options.url = "index.html";
        auto built = app.build_window(std::move(options));
        EXPECT_TRUE(built.ok());
        opened.push_back(app.fake_window(label));
        return opened.back();
    }

    PrintJob job(const std::shared_ptr<FakeWindow>& window, std::optional<std::string> printer,
                 bool close_when_printed = false) {
        return PrintJob{window, std::move(printer), close_when_printed, queries};
    }

    // Asks for a print as the command does, then lets the UI thread run the job.
    std::shared_ptr<FakeWindow> print_in(const std::string& label, std::optional<std::string> printer,
                                         bool directly, bool close_when_printed = false) {
        auto window = open(label);
        // The job is built with the fixture's queries, and the caller's printer, directness and
        // close flag pass through unchanged.
        auto asked_for = request_print(app, job(window, std::move(printer), close_when_printed), directly);
        EXPECT_TRUE(asked_for.ok());
        // Runs whatever request_print posted; on the dialog path nothing is posted and this does
        // nothing.
        app.run_posted();
        return window;
    }

    FakeApp app;
    PrinterQueries queries;
    std::map<std::string, os::PrinterState> queues;
    std::map<std::string, PaperSize> media;
    // Cases set this to nullopt to model a system with no default printer.
    std::optional<std::string> default_queue = "Van-phong";
    std::vector<std::string> asked;
    std::vector<std::shared_ptr<FakeWindow>> opened;
};

TEST_F(PrintJobTest, WithoutPrintDirectlyOnlyTheDialogOpensAndAtOnce) {
    auto window = open("chinh");
    ASSERT_TRUE(request_print(app, job(window, std::string("RECEIPT")), false).ok());
    // Nothing waits for the UI thread and the print system is not asked.
    EXPECT_TRUE(app.posted.empty());
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(window->prints.size(), 1u);
    EXPECT_FALSE(window->prints[0].silent);
}

TEST_F(PrintJobTest, SilentPrintGoesToTheChosenPrinterOnItsOwnPaper) {
    auto window = open("chinh");
    ASSERT_TRUE(request_print(app, job(window, std::string("RECEIPT")), true).ok());
    // The job runs later, on the UI thread.
    EXPECT_TRUE(window->prints.empty());
    app.run_posted();
    ASSERT_EQ(window->prints.size(), 1u);
    const auto& request = window->prints[0];
    EXPECT_TRUE(request.silent);
    EXPECT_EQ(request.printer, "RECEIPT");
    ASSERT_TRUE(request.paper.has_value());
    EXPECT_EQ(request.paper->name, "om_receipt_80x200mm");
    EXPECT_EQ(request.paper->width_mm, 80);
    EXPECT_EQ(request.paper->height_mm, 200);
}

TEST_F(PrintJobTest, NoChosenPrinterMeansTheDefaultOne) {
    // Both an absent name and an empty one fall back to default_queue.
    for (const std::optional<std::string>& chosen : {std::optional<std::string>(),
                                                     std::optional<std::string>("")}) {
        auto window = print_in("chinh", chosen, true);
        ASSERT_EQ(window->prints.size(), 1u);
        EXPECT_TRUE(window->prints[0].silent);
        EXPECT_EQ(window->prints[0].printer, "Van-phong");
        // A queue that names no paper keeps the engine's page.
        EXPECT_FALSE(window->prints[0].paper.has_value());
        ASSERT_TRUE(window->close().ok());
    }
}

TEST_F(PrintJobTest, AQueueThatCannotPrintGetsTheDialogInsteadOfAJob) {
    struct Case {
        const char* name;
        std::optional<std::string> chosen;
        std::optional<std::string> default_queue;
        os::PrinterState receipt;
    };
    // "Da-go-bo" is not in queues, so its lookup gets PrinterState{}; every case opens the
    // non-silent dialog and leaves the window open even with close_when_printed set.
    const Case cases[] = {
        {"missing printer", std::string("Da-go-bo"), std::string("Van-phong"), {true, true, false}},
        {"stopped queue", std::string("RECEIPT"), std::string("Van-phong"), {true, true, true}},
        {"refusing queue", std::string("RECEIPT"), std::string("Van-phong"), {true, false, false}},
        {"no default printer", std::nullopt, std::nullopt, {true, true, false}},
    };
    for (const auto& c : cases) {
        // Reassigned each round, since the lambdas read these fields only when the job runs.
        queues["RECEIPT"] = c.receipt;
        default_queue = c.default_queue;
        auto window = print_in("in-1", c.chosen, true, true);
        ASSERT_EQ(window->prints.size(), 1u) << c.name;
        EXPECT_FALSE(window->prints[0].silent) << c.name;
        EXPECT_FALSE(window->closed) << c.name;
        ASSERT_TRUE(window->close().ok());
    }
}

TEST_F(PrintJobTest, AWindowOpenedToPrintClosesAfterSuccessAndKeepsTheDialogAfterFailure) {
    auto done_well = print_in("in-3", std::string("RECEIPT"), true, true);
    ASSERT_EQ(done_well->print_done.size(), 1u);
    // An empty Result<void> is success: a window opened to print closes and leaves the app.
    done_well->print_done[0](Result<void>());
    EXPECT_TRUE(done_well->closed);
    EXPECT_EQ(app.fake_window("in-3"), nullptr);

    auto failed = print_in("in-4", std::string("RECEIPT"), true, true);
    // On failure the window stays and a second, non-silent request opens the dialog.
    failed->print_done[0](fail("In không thành công: máy in không trả lời"));
    EXPECT_FALSE(failed->closed);
    ASSERT_EQ(failed->prints.size(), 2u);
    EXPECT_FALSE(failed->prints[1].silent);
}

TEST_F(PrintJobTest, OtherWindowsStayAsTheyAreAfterSuccessAndGetTheDialogAfterFailure) {
    // Without close_when_printed, success neither closes the window nor adds a request.
    for (const char* label : {"chinh", "cai-dat"}) {
        auto window = print_in(label, std::string("RECEIPT"), true);
        ASSERT_EQ(window->print_done.size(), 1u) << label;
        window->print_done[0](Result<void>());
        EXPECT_FALSE(window->closed) << label;
        EXPECT_EQ(window->prints.size(), 1u) << label;
        ASSERT_TRUE(window->close().ok());

        auto again = print_in(label, std::string("RECEIPT"), true);
        again->print_done[0](fail("In không thành công: hỏng"));
        ASSERT_EQ(again->prints.size(), 2u) << label;
        EXPECT_FALSE(again->prints[1].silent) << label;
        ASSERT_TRUE(again->close().ok());
    }
}

}  // namespace
}  // namespace orvane::printing
