/*
 * Stores a package from the server site under the store's lock. A full package replaces the stored
 * one; a partial one is merged into it. The package file is then written, followed by the status
 * record, and finally sent orders past their retention time are removed. merge_package walks the
 * incoming top-level keys. Keys that have a rule in kCollectionRules are merged item by item by
 * merge_collection, which matches items on the rule's key field through json_field_text. Every
 * other key except "loai" overwrites the stored value. The next mark and the user name are then
 * read from the merged value.
 */
#include "offline/save_data.h"

#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/text.h"

namespace orvane::offline {
namespace {

const CollectionRule* rule_for(std::string_view key) {
    for (const CollectionRule& rule : kCollectionRules) {
        if (rule.collection == key) return &rule;
    }
    return nullptr;
}

bool used_up(const Json& item) {
    if (!item.is_object()) return false;
    const auto left = item.find("con_lai");
    if (left == item.end() || !left->is_number()) return false;
    // An item counts as used up when con_lai is zero or below; a missing or non-number con_lai
    // never does.
    return left->get<double>() <= 0.0;
}

void merge_collection(Json& stored, const Json& incoming, const CollectionRule& rule) {
    // Index of key text to position; a later stored item with the same key wins.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Stored items without a usable key get no index entry, so they are never replaced, but
        // they stay in the collection.
        if (auto key = json_field_text(stored[i], rule.key_field)) index[std::move(*key)] = i;
    }
    std::unordered_set<std::string> removed;
    for (const Json& item : incoming) {
        auto key = json_field_text(item, rule.key_field);
        if (!key) continue;
        // A used-up item is not merged. Its key is remembered, and afterwards every item with that
        // key is removed, including one added earlier in this same pass. Example: incoming {id 1,
        // con_lai 5} followed by {id 1, con_lai 0} adds the item and then removes it.
        if (rule.drop_used_up && used_up(item)) {
            removed.insert(std::move(*key));
            continue;
        }
        if (auto found = index.find(*key); found != index.end()) {
            // The incoming item replaces the stored one whole; their fields are not combined.
            stored[found->second] = item;
        } else {
            stored.push_back(item);
            // Indexing the pushed item means a later incoming duplicate replaces it instead of
            // being appended a second time.
            index.emplace(std::move(*key), stored.size() - 1);
        }
    }
    if (removed.empty()) return;
    // One order-keeping pass; items without a key stay.
    auto& items = stored.get_ref<Json::array_t&>();
    std::erase_if(items, [&](const Json& item) {
        auto key = json_field_text(item, rule.key_field);
        return key && removed.contains(*key);
    });
}

void remove_old_sent_orders(const OfflineStore& store, std::uint64_t now) {
    for (const LocalOrder& order : list_orders(store)) {
        if (order.state != "da-gui" || !order.sent_at) continue;
        // A clock set behind the sent time counts as age 0, so the order is kept.
        const std::uint64_t age = now > *order.sent_at ? now - *order.sent_at : 0;
        // An age of exactly 604800 seconds is kept; one second more and the order is removed.
        if (age <= kSentOrderRetentionSeconds) continue;
        // The path is rebuilt from the uid, so an order whose uid fails the name check is never
        // removed here. A failed removal is ignored and is tried again at the next save.
        if (auto path = order_file_path(store, order.uid)) {
            std::error_code ignored;
            std::filesystem::remove(*path, ignored);
        }
    }
}

std::optional<std::string> user_name_of(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto person = value.find("nguoi_dung");
    if (person == value.end() || !person->is_object()) return std::nullopt;
    const auto name = person->find("ten");
    if (name == person->end() || !name->is_string()) return std::nullopt;
    return name->get<std::string>();
}

std::optional<std::string> next_mark_of(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto mark = value.find("moc_lan_sau");
    if (mark == value.end() || !mark->is_string()) return std::nullopt;
    return mark->get<std::string>();
}

}  // namespace

bool is_full_package(const Json& data) {
    if (!data.is_object()) return false;
    const auto kind = data.find("loai");
    return kind != data.end() && kind->is_string() && kind->get_ref<const std::string&>() == "day-du";
}

void merge_package(Json& stored, const Json& incoming) {
    // nlohmann keeps object keys sorted, so this visits them in ascending byte order.
    for (const auto& [key, value] : incoming.items()) {
        if (const CollectionRule* rule = rule_for(key)) {
            // A ruled key whose incoming value is not an array is skipped, and the stored value is
            // left as it is.
            if (!value.is_array()) continue;
            Json& collection = stored[key];
            // A stored value of the wrong type under a ruled key is replaced by an empty array
            // before merging.
            if (!collection.is_array()) collection = Json::array();
            merge_collection(collection, value, *rule);
        } else if (key != "loai") {
            stored[key] = value;
        }
    }
}

Result<void> save_offline_data(const OfflineStore& store, Json data, std::string_view user,
                               const Clock& clock) {
    // Trimming happens before the lock is taken; the trimmed name is the one compared and the one
    // stored.
    const std::string trimmed_user = trim_white_space(user);
    std::lock_guard lock(store.lock);

    OfflineState state = read_offline_state(store);
    const bool full = is_full_package(data);

    Json value;
    if (full) {
        // The stored copy is replaced whole, so there is no need to read it.
        value = std::move(data);
    } else {
        std::optional<OfflineData> stored = read_offline_data(store);
        // A store that was never written has no user, so a partial package can only follow a save
        // of a full one. Nothing has been written yet at this point.
        if (!stored || state.user != trimmed_user) return fail("Cần lấy đủ dữ liệu trước.");
        value = std::move(*stored);
        // When either side is not an object, the stored value is written back unchanged, but the
        // times are still stamped.
        if (value.is_object() && data.is_object()) merge_package(value, data);
    }

    const std::uint64_t now = clock();
    state.synced_at = now;
    if (full) state.full_synced_at = now;
    state.next_mark = next_mark_of(value);
    state.user = trimmed_user;
    state.user_name = user_name_of(value);

    // The package is written before the status. If the status write fails, the new package stays
    // alongside the old status record.
    if (auto written = save_offline_data_file(store, value); !written) return written;
    if (auto written = save_offline_state(store, offline_state_path(store), state); !written) return written;

    // The clock is read again here. Failures while removing old orders never fail the save.
    remove_old_sent_orders(store, clock());
    return {};
}

}  // namespace orvane::offline
