#include "bridge/print_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge_fixture.h"
#include "printing/print_job.h"

namespace orvane::testing {
namespace {

using shell::Json;

// print_page through the command handler, with a print system of two ready queues.
class PrintPageTest : public BridgeFixture {
protected:
    void SetUp() override {
        BridgeFixture::SetUp();
        printing::set_printer_queries_for_tests(printing::PrinterQueries{
            [] { return std::optional<std::string>("Van-phong"); },
            [](const std::string& name) {
                const bool known = name == "RECEIPT" || name == "Van-phong";
                return os::PrinterState{known, known, false};
            },
            [](const std::string&) { return std::optional<PaperSize>(); }});
    }
    void TearDown() override {
        printing::set_printer_queries_for_tests({});
        // A finished job's handler holds its window; the fake keeps handlers for ever.
        for (const auto& window : opened) window->print_done.clear();
        BridgeFixture::TearDown();
    }

    std::shared_ptr<FakeWindow> open(const std::string& label, const std::string& page) {
        opened.push_back(open_window(label, page));
        return opened.back();
    }

    std::vector<std::shared_ptr<FakeWindow>> opened;
};

TEST_F(PrintPageTest, ReadsTheSettingsAnewOnEveryPrint) {
    auto page = open("chinh", "index.html#cai-dat");

    store({std::nullopt, std::string("RECEIPT"), false});
    EXPECT_EQ(resolved_text(call("print_page", Json::object(), page)), "null");
    ASSERT_EQ(page->prints.size(), 1u);
    EXPECT_FALSE(page->prints[0].silent);

    // A change saved in between applies to the next print.
    store({std::nullopt, std::string("RECEIPT"), true});
    EXPECT_EQ(resolved_text(call("print_page", Json::object(), page)), "null");
    // Answered before anything is printed: the job waits for the UI thread.
    EXPECT_EQ(page->prints.size(), 1u);
    app.run_posted();
    ASSERT_EQ(page->prints.size(), 2u);
    EXPECT_TRUE(page->prints[1].silent);
    EXPECT_EQ(page->prints[1].printer, "RECEIPT");
}

TEST_F(PrintPageTest, TheOutcomeNeverReachesThePage) {
    store({std::nullopt, std::string("RECEIPT"), true});
    auto page = open("in-1", "index.html#in-thu");
    auto answer = call("print_page", Json::object(), page);
    EXPECT_EQ(resolved_text(answer), "null");
    app.run_posted();
    ASSERT_EQ(page->print_done.size(), 1u);
    page->print_done[0](fail("In không thành công: máy in hết giấy"));
    // The dialog opened instead, and the page's promise was answered once, with null.
    ASSERT_EQ(page->prints.size(), 2u);
    EXPECT_FALSE(page->prints[1].silent);
    EXPECT_FALSE(page->closed);
    std::lock_guard lock(answer->mutex);
    EXPECT_EQ(answer->answers, 1);
}

}  // namespace
}  // namespace orvane::testing
