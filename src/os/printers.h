#pragma once
// The machine's print queues, as the print system knows them.

#include <optional>
#include <string>
#include <vector>

#include "base/paper_size.h"

namespace orvane::os {

// Names of the print queues, in the order the print system gives them. Instances of a queue
// (saved option sets such as "RECEIPT/narrow") are not printers of their own. Empty when the
// print system cannot be reached.
std::vector<std::string> printer_names();

// The system's default queue; none when there is none or it cannot be read.
std::optional<std::string> default_printer();

// What the settings view calls the choice "print to the system's default printer", in the
// words of this system's users.
std::string default_printer_choice();

struct PrinterState {
    bool exists = false;
    bool accepting = false;  // takes new jobs
    bool stopped = false;    // holds its jobs instead of printing them
};

PrinterState printer_state(const std::string& name);

// The paper a queue prints on unless told otherwise; none when the queue is unknown or does
// not say.
std::optional<PaperSize> default_media(const std::string& name);

}  // namespace orvane::os
