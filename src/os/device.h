#pragma once
// Sources of this machine's identity.

#include <optional>
#include <string>

namespace orvane::os {

// The machine identifier (/etc/machine-id, else /var/lib/dbus/machine-id), trimmed; none when
// neither can be read or both are empty.
std::optional<std::string> machine_identifier();

}  // namespace orvane::os
