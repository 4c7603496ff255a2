#pragma once
// What the server site does with the orders taken here (lists the waiting ones, marks each sent
// or refused), what staff do with a refused one (put it back in the queue), and forgetting the
// stored data package. Every change runs under the store's lock.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "offline/records.h"
#include "offline/save_data.h"
#include "offline/store.h"

namespace orvane::offline {

// Stored error texts keep at most this many characters.
inline constexpr std::size_t kErrorTextLimit = 500;

// The first `limit` Unicode scalar values of a UTF-8 text; no character is split.
std::string first_characters(std::string_view utf8, std::size_t limit);

// The payloads of the orders waiting to be sent, oldest first, as a compact JSON array.
std::string pending_orders_json(const OfflineStore& store);

Result<void> mark_order_sent(const OfflineStore& store, std::string_view uid, Json result,
                             const Clock& clock = now_unix_seconds);
Result<void> mark_order_failed(const OfflineStore& store, std::string_view uid, std::string_view message);
Result<void> retry_order(const OfflineStore& store, std::string_view uid);

// Deletes the data package and resets the two times and the next mark; the user, the sequence
// and the orders stay. A missing package is no failure; one that stays, or a status that cannot
// be written, is: what was done before the failure stays done.
Result<void> clear_offline_data(const OfflineStore& store);

}  // namespace orvane::offline
