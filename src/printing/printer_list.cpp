/*
 * Builds the printer list from the print system, sorts it, and writes it as the settings view's
 * JSON record.
 */
#include "printing/printer_list.h"

#include <algorithm>
#include <utility>

#include "base/json.h"
#include "os/printers.h"

namespace orvane::printing {

PrinterList make_printer_list(std::vector<std::string> printers,
                              std::optional<std::string> default_printer, std::string default_choice) {
    // std::string compares as unsigned bytes, which is UTF-8 code point order.
    std::sort(printers.begin(), printers.end());
    return PrinterList{std::move(printers), std::move(default_printer), std::move(default_choice)};
}

PrinterList list_printers() {
    // Names come back in the print system's order; make_printer_list sorts them, so ["b", "B",
    // "a"] becomes ["B", "a", "b"].
    return make_printer_list(os::printer_names(), os::default_printer(), os::default_printer_choice());
}

std::string printer_list_json(const PrinterList& list) {
    json::Json names = json::Json::array();
    for (const auto& name : list.printers) names.push_back(name);
    // No default printer is written as JSON null; the choice is always written as a string.
    json::Json default_name = list.default_printer ? json::Json(*list.default_printer) : json::Json();
    return json::write_record({{"printers", std::move(names)},
                               {"default_printer", std::move(default_name)},
                               {"default_printer_choice", list.default_choice}});
}

std::string list_printers_json() { return printer_list_json(list_printers()); }

}  // namespace orvane::printing
