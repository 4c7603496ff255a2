#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge_fixture.h"
#include "main/windows.h"
#include "printing/print_job.h"

namespace orvane::testing {
namespace {

using shell::Json;

// The print_page command's printing, with a print system of two ready queues.
class PrintPageTest : public BridgeFixture {
protected:
    void TearDown() override {
        // A finished job's handler holds its window; the fake keeps handlers for ever.
        for (const auto& window : opened) window->print_done.clear();
        app.posted.clear();
        BridgeFixture::TearDown();
    }

    std::shared_ptr<FakeWindow> open(const std::string& label, const std::string& page) {
        opened.push_back(open_window(label, page));
        return opened.back();
    }

    Result<void> print(const std::shared_ptr<FakeWindow>& page) {
        return print_window(app, page, queries);
    }

    printing::PrinterQueries queries{
        [] { return std::optional<std::string>("Van-phong"); },
        [](const std::string& name) {
            const bool known = name == "RECEIPT" || name == "Van-phong";
            return os::PrinterState{known, known, false};
        },
        [](const std::string&) { return std::optional<PaperSize>(); }};
    std::vector<std::shared_ptr<FakeWindow>> opened;
};

TEST_F(PrintPageTest, ReadsTheSettingsAnewOnEveryPrint) {
    auto page = open("chinh", "index.html#cai-dat");

    store({std::nullopt, std::string("RECEIPT"), false});
    ASSERT_TRUE(print(page).ok());
    ASSERT_EQ(page->prints.size(), 1u);
    EXPECT_FALSE(page->prints[0].silent);

    // A change saved in between applies to the next print.
    store({std::nullopt, std::string("RECEIPT"), true});
    ASSERT_TRUE(print(page).ok());
    // The job waits for the UI thread.
    EXPECT_EQ(page->prints.size(), 1u);
    app.run_posted();
    ASSERT_EQ(page->prints.size(), 2u);
    EXPECT_TRUE(page->prints[1].silent);
    EXPECT_EQ(page->prints[1].printer, "RECEIPT");
}

TEST_F(PrintPageTest, OnlyAPopupOrPrintWindowClosesOncePrinted) {
    store({std::nullopt, std::string("RECEIPT"), true});
    for (const char* label : {"in-1", "chinh", "cai-dat"}) {
        auto page = open(label, "index.html#in-thu");
        ASSERT_TRUE(print(page).ok());
        app.run_posted();
        ASSERT_EQ(page->print_done.size(), 1u) << label;
        page->print_done[0](Result<void>());
        EXPECT_EQ(page->closed, std::string_view(label) == "in-1") << label;
    }
}

TEST_F(PrintPageTest, TheCommandAnswersBeforeAnythingIsPrinted) {
    store({std::nullopt, std::string("RECEIPT"), true});
    auto page = open("in-1", "index.html#in-thu");
    auto answer = call("print_page", Json::object(), page);
    EXPECT_EQ(resolved_text(answer), "null");
    // The job still waits for the UI thread, so its outcome cannot reach the page.
    EXPECT_FALSE(app.posted.empty());
    EXPECT_TRUE(page->prints.empty());
    std::lock_guard lock(answer->mutex);
    EXPECT_EQ(answer->answers, 1);
}

}  // namespace
}  // namespace orvane::testing
