#pragma once
// The machine's printers and its default printer, as the settings view offers them.

#include <optional>
#include <string>
#include <vector>

namespace orvane::printing {

struct PrinterList {
    std::vector<std::string> printers;       // ascending by UTF-8 bytes; duplicates kept
    std::optional<std::string> default_printer;
    std::string default_choice;  // the system's name for printing to its default printer
};

// Orders the names as the list shows them: plain byte order, capitals first, no locale.
PrinterList make_printer_list(std::vector<std::string> printers,
                              std::optional<std::string> default_printer, std::string default_choice);

// Never fails: a print system that cannot be asked gives no printers and no default.
PrinterList list_printers();

// {"printers":[…],"default_printer":…,"default_printer_choice":…}, compact, keys in this order.
std::string printer_list_json(const PrinterList& list);
std::string list_printers_json();

}  // namespace orvane::printing
