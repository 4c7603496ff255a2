#pragma once
// Orders taken on this machine while the server cannot be reached: identity, temporary code and
// creator filled in, stored as waiting to be sent.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "offline/records.h"
#include "offline/save_data.h"
#include "offline/store.h"

namespace orvane::offline {

struct OrderMachine {
    std::string device_identifier;  // 32 lower-case hex digits
    std::string device_name;
};

using RandomSource = std::function<Result<void>(std::span<std::uint8_t>)>;

// Version 4, RFC 4122 variant, lower-case, 8-4-4-4-12.
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes);

// The first four characters of the identifier upper-cased, a hyphen, the sequence with at least
// four digits: 3FA9-0001, 3FA9-10000.
std::string temporary_order_code(std::string_view device_identifier, std::uint64_t sequence);

// Checks the stored data and the order, then writes the status with the raised sequence first
// and the order after it: a failure never leaves an order behind, and a code is never given
// twice. Answers the stored order.
Result<LocalOrder> create_offline_order(const OfflineStore& store, Json order, const OrderMachine& machine,
                                        const Clock& clock = now_unix_seconds,
                                        const RandomSource& random = nullptr);

}  // namespace orvane::offline
