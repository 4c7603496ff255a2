#include "offline/order_queue.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "os/files.h"

namespace orvane::offline {
namespace {

// Loads the order named by `uid`, lets `change` alter it and writes it back, all under the lock.
Result<void> change_order(const OfflineStore& store, std::string_view uid,
                          const std::function<void(LocalOrder&)>& change) {
    std::lock_guard lock(store.lock);
    const auto path = order_file_path(store, uid);
    if (!path) return fail("Mã đơn không hợp lệ.");
    auto order = load_local_order(store, *path);
    if (!order) return fail("Không tìm thấy đơn trên máy.");
    change(*order);
    return save_local_order(store, *path, *order);
}

}  // namespace

std::string first_characters(std::string_view utf8, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (count == limit) return std::string(utf8.substr(0, i));
            ++count;
        }
    }
    return std::string(utf8);
}

std::string pending_orders_json(const OfflineStore& store) {
    std::vector<LocalOrder> orders = list_orders(store);
    std::erase_if(orders, [](const LocalOrder& order) { return order.state != "cho-gui"; });
    // The listing is newest first with ties in listing order; ascending keeps those ties.
    std::stable_sort(orders.begin(), orders.end(),
                     [](const LocalOrder& a, const LocalOrder& b) { return a.created_at < b.created_at; });
    Json payloads = Json::array();
    for (LocalOrder& order : orders) payloads.push_back(std::move(order.payload));
    return json::dump(payloads);
}

Result<void> mark_order_sent(const OfflineStore& store, std::string_view uid, Json result, const Clock& clock) {
    return change_order(store, uid, [&](LocalOrder& order) {
        order.state = "da-gui";
        order.sent_at = clock();
        order.result = std::move(result);
        order.error.reset();
    });
}

Result<void> mark_order_failed(const OfflineStore& store, std::string_view uid, std::string_view message) {
    std::string error = first_characters(message, kErrorTextLimit);
    return change_order(store, uid, [&](LocalOrder& order) {
        order.state = "loi";
        order.error = std::move(error);
    });
}

Result<void> retry_order(const OfflineStore& store, std::string_view uid) {
    return change_order(store, uid, [](LocalOrder& order) {
        order.state = "cho-gui";
        order.error.reset();
    });
}

Result<void> clear_offline_data(const OfflineStore& store) {
    std::lock_guard lock(store.lock);
    std::error_code removed;
    std::filesystem::remove(offline_data_path(store), removed);
    // Still reset the marks when the package stays: what can be done is done.
    OfflineState state = read_offline_state(store);
    state.synced_at = 0;
    state.full_synced_at = 0;
    state.next_mark.reset();
    auto written = save_offline_state(store, offline_state_path(store), state);
    if (removed) return fail("Không xoá được dữ liệu trên máy: " + os::system_error_text(removed.value()));
    return written;
}

}  // namespace orvane::offline
