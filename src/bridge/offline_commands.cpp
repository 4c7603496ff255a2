/*
 * Adapts each offline command to the store kept in ApplicationState. Every store function first
 * asks require_store for the open store and returns its failure unchanged when there is none. It
 * then forwards its arguments to the matching offline routine, adding the online flag or this
 * machine's identifier, name and product version where the routine takes them. The print pair
 * checks a receipt kind and identifier before opening a print window on the offline page, with
 * both passed as query parameters.
 */
#include "bridge/offline_commands.h"

#include <algorithm>
#include <utility>

#include "base/product.h"
#include "bridge/device_information.h"
#include "main/windows.h"
#include "offline/create_order.h"
#include "offline/order_queue.h"
#include "offline/save_data.h"
#include "offline/status.h"

namespace orvane::bridge {
Result<std::string> offline_status(ApplicationState& state) {
    // The online flag is a single atomic read; it can change while the status JSON is being built.
    const bool online = state.is_online.load();
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    return offline::offline_status_json(**store, online);
}

Result<std::string> read_offline_snapshot(ApplicationState& state) {
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    const bool online = state.is_online.load();
    // The device record is read again on each call; nothing here caches it.
    const DesktopInformation device = desktop_information_record();
    return offline::offline_snapshot_json(
        **store, online, {device.device_identifier, device.device_name, std::string(kProductVersion)});
}

Result<std::string> offline_pending(ApplicationState& state) {
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    return offline::pending_orders_json(**store);
}

Result<std::string> offline_create_order(ApplicationState& state, json::Json order) {
    // Device details are read before the store check, so they are fetched even when the store
    // turns out to be missing.
    const DesktopInformation device = desktop_information_record();
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    auto created = offline::create_offline_order(**store, std::move(order),
                                                 {device.device_identifier, device.device_name});
    if (!created) return created.failure();
    // The answer is the created order as local_order_to_json writes it, not the JSON the page
    // sent.
    return offline::local_order_to_json(*created);
}

Result<void> offline_save_data(ApplicationState& state, json::Json data, const std::string& user) {
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    // data arrives by value and is moved on, so this layer adds no copy of the page's JSON.
    return offline::save_offline_data(**store, std::move(data), user);
}

Result<void> offline_mark_sent(ApplicationState& state, const std::string& uid, json::Json result) {
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    return offline::mark_order_sent(**store, uid, std::move(result));
}

Result<void> offline_mark_failed(ApplicationState& state, const std::string& uid, const std::string& message) {
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    return offline::mark_order_failed(**store, uid, message);
}

Result<void> offline_retry(ApplicationState& state, const std::string& uid) {
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    return offline::retry_order(**store, uid);
}

Result<void> offline_clear(ApplicationState& state) {
    auto store = offline::require_store(state.offline_store);
    if (!store) return store.failure();
    return offline::clear_offline_data(**store);
}

// Only sets the flag. The watcher clears it on the next loss announced to a server page, and
// show_offline_page_later reads it after its delay.
void offline_banner_ack(ApplicationState& state) { state.banner_acknowledged.store(true); }

Result<std::string> offline_print_page(const std::string& kind, const std::string& identifier) {
    // An empty identifier passes, since all_of is true for an empty range. Limiting the identifier
    // to letters, digits and hyphens, and the kind to two fixed words, keeps &, = and # out of the
    // query. Example: kind don with identifier A-12 gives the offline page followed by
    // ?in=don&ma=A-12, while kind abc is refused.
    const bool identifier_ok = std::all_of(identifier.begin(), identifier.end(), [](char c) {
        return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (!identifier_ok || (kind != "may" && kind != "don")) return fail("Mã đơn không hợp lệ.");
    return std::string(kOfflinePage) + "?in=" + kind + "&ma=" + identifier;
}

Result<void> offline_print(shell::App& app, const std::string& kind, const std::string& identifier) {
    auto page = offline_print_page(kind, identifier);
    if (!page) return page.failure();
    return open_print_window(app, *page);
}

}  // namespace orvane::bridge
