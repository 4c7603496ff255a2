#include "printing/printer_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace orvane::printing {
namespace {

struct SortCase {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> expected;
};

TEST(PrinterList, SortsByUtf8BytesAndKeepsDuplicates) {
    const std::vector<SortCase> cases = {
        {"empty", {}, {}},
        {"capital A, small a, small b", {"b-quay", "a-quay", "A-quay"}, {"A-quay", "a-quay", "b-quay"}},
        {"duplicates kept", {"RECEIPT", "Bep", "RECEIPT"}, {"Bep", "RECEIPT", "RECEIPT"}},
        // Bytes above 0x7F come after ASCII; a signed-char comparison would put them first.
        {"non-ASCII after ASCII", {"Máy-in", "zebra", "Ấn"}, {"Máy-in", "zebra", "Ấn"}},
        {"prefix first", {"Quay-2", "Quay"}, {"Quay", "Quay-2"}},
    };
    for (const auto& c : cases) {
        const PrinterList list = make_printer_list(c.given, std::nullopt, "");
        EXPECT_EQ(list.printers, c.expected) << c.name;
    }
}

TEST(PrinterList, JsonHasTheKeysInOrderAndNullWithoutDefault) {
    EXPECT_EQ(printer_list_json(make_printer_list({}, std::nullopt, "Mặc định")),
              R"({"printers":[],"default_printer":null,"default_printer_choice":"Mặc định"})");
    EXPECT_EQ(printer_list_json(make_printer_list({"b", "A"}, std::string("b"), "M")),
              R"({"printers":["A","b"],"default_printer":"b","default_printer_choice":"M"})");
    // Names are data: quotes and non-ASCII are escaped or kept as JSON requires.
    EXPECT_EQ(printer_list_json(make_printer_list({"Quầy \"1\""}, std::string("Quầy \"1\""), "M")),
              R"({"printers":["Quầy \"1\""],"default_printer":"Quầy \"1\"",)"
              R"("default_printer_choice":"M"})");
}

TEST(PrinterList, NoPrintSystemGivesAnEmptyListNoDefaultAndTheLinuxChoiceName) {
    // Nothing listens at this address, so every question to the print system fails; the name
    // of the default choice does not come from it.
    ::setenv("CUPS_SERVER", "/nonexistent/orvane-test/cups.sock", 1);
    EXPECT_EQ(list_printers_json(),
              R"({"printers":[],"default_printer":null,)"
              R"("default_printer_choice":"Máy in mặc định của máy"})");
    ::unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace orvane::printing
