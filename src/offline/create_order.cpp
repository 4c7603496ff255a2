/*
 * Creates an order taken while offline. Under the store's lock it checks that the stored data
 * exists and is recent enough and that the order has lines. It then gives the order a random
 * version 4 UUID, a temporary code built from the device identifier and a raised sequence, and the
 * creator's details. Finally it writes the status before the order file.
 */
#include "offline/create_order.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <utility>

#include "base/utc_time.h"
#include "os/random.h"

namespace orvane::offline {
namespace {


std::string no_data_message() {
    return "Máy chưa có dữ liệu của spa. Khi có mạng, mở phần mềm và đăng nhập để máy lấy dữ liệu.";
}

std::string data_age_message(std::uint64_t days) {
    return "Dữ liệu trên máy đã cũ hơn " + std::to_string(days) +
           " ngày. Cần có mạng để cập nhật trước khi tạo đơn tiếp.";
}

}  // namespace

std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes) {
    // Byte 6's high nibble becomes 4 (the version) and byte 8's top two bits become 10 (the
    // variant); the other 122 bits stay as given.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 4, 2, 2, 2 and 6 bytes, which are
        // 8-4-4-4-12 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string temporary_order_code(std::string_view device_identifier, std::uint64_t sequence) {
    std::string code;
    // An identifier shorter than four characters gives a shorter prefix.
    for (char c : device_identifier.substr(0, 4)) {
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    char number[24];
    // %04llu pads to four digits but never truncates: sequence 7 gives 0007, 10000 gives 10000.
    std::snprintf(number, sizeof number, "%04llu", static_cast<unsigned long long>(sequence));
    return code + "-" + number;
}

Result<LocalOrder> create_offline_order(const OfflineStore& store, Json order, const OrderMachine& machine,
                                        const Clock& clock, const RandomSource& random) {
    // Held from reading the status to writing the order, so two orders cannot take the same
    // sequence.
    std::lock_guard lock(store.lock);

    OfflineState state = read_offline_state(store);
    const std::optional<StoredPackage> data = read_stored_package(store);
    const std::uint64_t now = clock();

    const DataValidity validity = data_validity(state, data, now);
    if (!validity.has_data) return fail(no_data_message());
    if (!validity.within) return fail(data_age_message(validity.offline_days));
    if (!order.is_object()) return fail("Đơn không hợp lệ.");
    const auto lines = order.find("dong");
    if (lines == order.end() || !lines->is_array() || lines->empty()) {
        return fail("Đơn chưa có dịch vụ hoặc sản phẩm nào.");
    }

    state.sequence += 1;
    std::array<std::uint8_t, 16> bytes{};
    // A supplied random source replaces the system's bytes.
    if (auto filled = random ? random(bytes) : os::random_bytes(bytes); !filled) {
        return fail("Không tạo được số ngẫu nhiên: " + filled.error());
    }

    LocalOrder created;
    created.uid = uuid_v4_text(bytes);
    created.state = "cho-gui";
    created.created_at = now;
    // These keys overwrite any the page sent under the same names.
    order["uid"] = created.uid;
    order["ma_tam"] = temporary_order_code(machine.device_identifier, state.sequence);
    order["tao_luc"] = format_utc_time(now);
    order["nguoi_tao"] = json::or_null(state.user);
    order["ten_nguoi_tao"] = json::or_null(state.user_name);
    order["ten_may"] = machine.device_name;
    created.payload = std::move(order);

    const auto path = order_file_path(store, created.uid);
    if (!path) return fail("Mã đơn không hợp lệ.");
    // The raised sequence is stored before the order: if the order write then fails, only a
    // number is skipped, and no order exists that the page was told had failed.
    if (auto written = save_offline_state(store, offline_state_path(store), state); !written) {
        return written.failure();
    }
    if (auto written = save_local_order(store, *path, created); !written) return written.failure();
    return created;
}

}  // namespace orvane::offline
