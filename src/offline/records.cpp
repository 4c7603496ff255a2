/*
 * Converts the store's order and status records to and from JSON and works out how long a stored
 * data package may still be used. Orders and the status record are written by json::write_record
 * with fixed field lists and read back by json::read_record against the name arrays below. The
 * readers then pick each field by its position in those arrays. allowed_offline_days and
 * data_validity together decide whether the package has expired. json_field_text produces the key
 * text that matches items when packages are merged.
 */
#include "offline/records.h"

#include <array>

namespace orvane::offline {
namespace {

// These names must stay in the same order as order_fields and the f[0]…f[6] reads in
// local_order_from_json (uid, state, payload, created_at, sent_at, result, error), or fields will
// be read into the wrong members.
constexpr std::array<std::string_view, 7> kOrderFields = {"uid",        "state",   "payload", "created_at",
                                                          "sent_at",    "result",  "error"};
constexpr std::array<std::string_view, 6> kStateFields = {"synced_at", "full_synced_at", "next_mark",
                                                          "user",      "user_name",      "sequence"};

std::array<json::Field, kOrderFields.size()> order_fields(const LocalOrder& order) {
    return {{
        {"uid", order.uid},
        {"state", order.state},
        {"payload", order.payload},
        {"created_at", order.created_at},
        {"sent_at", json::or_null(order.sent_at)},
        {"result", order.result},
        {"error", json::or_null(order.error)},
    }};
}

}  // namespace

std::string local_order_to_json(const LocalOrder& order) { return json::write_record(order_fields(order)); }

Json local_order_to_value(const LocalOrder& order) {
    Json value = Json::object();
    // The loop runs over a temporary array that lives until the loop ends, so each field value can
    // be moved out of it.
    for (auto& [name, field] : order_fields(order)) value[std::string(name)] = std::move(field);
    return value;
}

std::optional<LocalOrder> local_order_from_json(std::string_view text) {
    auto fields = json::read_record(text, kOrderFields, "struct LocalOrder");
    if (!fields) return std::nullopt;
    const json::Fields& f = *fields;
    // The first four have no default, in the object form and the array form alike.
    if (!f[0] || !f[1] || !f[2] || !f[3]) return std::nullopt;
    LocalOrder order;
    auto uid = json::as_text(*f[0]);
    auto state = json::as_text(*f[1]);
    auto created_at = json::as_unsigned(*f[3]);
    // A wrong type in any of uid, state or created_at refuses the whole order, not just that
    // field.
    if (!uid || !state || !created_at) return std::nullopt;
    order.uid = std::move(*uid);
    order.state = std::move(*state);
    // The payload is taken as any JSON value, null included.
    order.payload = *f[2];
    order.created_at = *created_at;
    // An absent sent_at stays none; a present one must be an unsigned number or null, and anything
    // else refuses the order.
    if (f[4]) {
        auto sent_at = json::as_unsigned_or_null(*f[4]);
        if (!sent_at) return std::nullopt;
        order.sent_at = *sent_at;
    }
    // The result is taken whatever its type; when absent it keeps the default null.
    if (f[5]) order.result = *f[5];
    if (f[6]) {
        auto error = json::as_text_or_null(*f[6]);
        if (!error) return std::nullopt;
        order.error = std::move(*error);
    }
    return order;
}

std::string offline_state_to_json(const OfflineState& state) {
    return json::write_record({
        {"synced_at", state.synced_at},
        {"full_synced_at", state.full_synced_at},
        {"next_mark", json::or_null(state.next_mark)},
        {"user", json::or_null(state.user)},
        {"user_name", json::or_null(state.user_name)},
        {"sequence", state.sequence},
    });
}

std::optional<OfflineState> offline_state_from_json(std::string_view text) {
    auto fields = json::read_record(text, kStateFields, "struct OfflineState");
    if (!fields) return std::nullopt;
    const json::Fields& f = *fields;
    OfflineState state;
    // Each status field may be missing and then keeps its default. The indexes refer to
    // kStateFields: 0 synced_at, 1 full_synced_at, 5 sequence.
    for (auto [index, target] : {std::pair{0, &state.synced_at}, std::pair{1, &state.full_synced_at},
                                 std::pair{5, &state.sequence}}) {
        if (!f[index]) continue;
        auto number = json::as_unsigned(*f[index]);
        if (!number) return std::nullopt;
        *target = *number;
    }
    // Indexes 2, 3 and 4 are next_mark, user and user_name; each may be text or null, and any
    // other type refuses the record.
    for (auto [index, target] : {std::pair{2, &state.next_mark}, std::pair{3, &state.user},
                                 std::pair{4, &state.user_name}}) {
        if (!f[index]) continue;
        auto text_field = json::as_text_or_null(*f[index]);
        if (!text_field) return std::nullopt;
        *target = std::move(*text_field);
    }
    return state;
}

std::uint64_t allowed_offline_days(const std::optional<OfflineData>& data) {
    constexpr std::uint64_t kDefaultDays = 7;
    if (!data || !data->is_object()) return kDefaultDays;
    const auto found = data->find("so_ngay_mat_mang");
    if (found == data->end()) return kDefaultDays;
    auto days = json::as_unsigned(*found);
    // Out-of-range values fall back to 7 days rather than being clamped: 0 gives 7, 31 gives 7, 15
    // gives 15.
    if (!days || *days < 1 || *days > 30) return kDefaultDays;
    return *days;
}

std::uint64_t offline_days_of(const std::optional<StoredPackage>& package) {
    return package ? package->offline_days : allowed_offline_days(std::nullopt);
}

DataValidity data_validity(const OfflineState& state, const std::optional<StoredPackage>& data,
                           std::uint64_t now) {
    constexpr std::uint64_t kSecondsPerDay = 86'400;
    DataValidity validity;
    validity.offline_days = offline_days_of(data);
    // A synced_at of 0 means no save was ever stamped, so there is no data even when a package
    // file exists.
    validity.has_data = data.has_value() && state.synced_at != 0;
    const std::uint64_t limit = validity.offline_days * kSecondsPerDay;
    // Example: 7 days gives a limit of 604800. With synced_at 1000 and now 605800, elapsed is
    // 604800, still within, with 0 seconds left; one second later it has expired.
    const std::uint64_t elapsed = now > state.synced_at ? now - state.synced_at : 0;
    validity.within = validity.has_data && elapsed <= limit;
    if (validity.within) validity.seconds_left = limit - elapsed;
    return validity;
}

std::optional<std::string> json_field_text(const Json& value, std::string_view key) {
    if (!value.is_object()) return std::nullopt;
    const auto found = value.find(key);
    if (found == value.end()) return std::nullopt;
    if (found->is_string()) return found->get<std::string>();
    // A number key becomes its printed form, so an id of 12 and an id of "12" give the same text
    // and match each other when merging.
    if (found->is_number()) return json::dump(*found);
    return std::nullopt;
}

}  // namespace orvane::offline
