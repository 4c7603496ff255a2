/*
 * Builds the status and snapshot answers from one read of the store. read_store_contents loads the
 * status record, the package text and the order list. offline_status_value turns these, together
 * with the online flag and the current time, into a status object. offline_status_json dumps that
 * object. offline_snapshot_json writes the orders, the package text, the machine identity and the
 * status into a single JSON object, assembled as text.
 */
#include "offline/status.h"

#include <utility>

#include "base/utc_time.h"

namespace orvane::offline {
namespace {

Json time_text_or_null(std::uint64_t seconds) {
    // A time of 0 means it was never stamped and is shown as null.
    return seconds == 0 ? Json(nullptr) : Json(format_utc_time(seconds));
}

}  // namespace

StoreContents read_store_contents(const OfflineStore& store) {
    StoreContents contents;
    contents.state = read_offline_state(store);
    contents.data = read_stored_package(store);
    contents.orders = list_orders(store);
    return contents;
}

Json offline_status_value(const StoreContents& contents, bool online, std::uint64_t now) {
    const OfflineState& state = contents.state;
    const DataValidity validity = data_validity(state, contents.data, now);

    std::uint64_t pending = 0;
    std::uint64_t failed = 0;
    for (const LocalOrder& order : contents.orders) {
        // Orders in "da-gui" or any other state are counted in neither total.
        if (order.state == "cho-gui") ++pending;
        if (order.state == "loi") ++failed;
    }

    Json status = Json::object();
    // Expired is also true when there is no data at all, since within requires has_data.
    status["expired"] = !validity.within;
    status["failed_count"] = failed;
    status["full_synced_at"] = time_text_or_null(state.full_synced_at);
    status["has_data"] = validity.has_data;
    status["next_mark"] = json::or_null(state.next_mark);
    status["offline_days"] = validity.offline_days;
    status["online"] = online;
    status["pending_count"] = pending;
    status["seconds_left"] = validity.seconds_left;
    status["synced_at"] = time_text_or_null(state.synced_at);
    status["user"] = json::or_null(state.user);
    status["user_name"] = json::or_null(state.user_name);
    return status;
}

std::string offline_status_json(const OfflineStore& store, bool online) {
    const StoreContents contents = read_store_contents(store);
    return json::dump(offline_status_value(contents, online, now_unix_seconds()));
}

std::string offline_snapshot_json(const OfflineStore& store, bool online, const MachineIdentity& machine) {
    const StoreContents contents = read_store_contents(store);
    const Json status = offline_status_value(contents, online, now_unix_seconds());

    // Written piece by piece around the package's stored text: it can be large, and it was written
    // compact by the same writer, so building it only to write it out again would be wasted work.
    std::string out = "{\"don_tren_may\":[";
    bool first = true;
    for (const LocalOrder& order : contents.orders) {
        if (!first) out += ',';
        first = false;
        out += json::dump(local_order_to_value(order));
    }
    out += "],\"du_lieu\":";
    // The package text is inserted verbatim; with no package the value is null.
    out += contents.data ? contents.data->text : std::string("null");
    out += ",\"may\":";
    out += json::dump(Json{{"ma", machine.identifier}, {"phien_ban", machine.version}, {"ten", machine.name}});
    out += ",\"trang_thai\":";
    out += json::dump(status);
    out += '}';
    return out;
}

}  // namespace orvane::offline
