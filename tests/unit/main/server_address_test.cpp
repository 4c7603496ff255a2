#include <gtest/gtest.h>

#include "main/server_address.h"

namespace {

using orvane::ApplicationSettings;
using orvane::normalize_server_address;

const std::string kEmpty = "Chưa nhập địa chỉ phần mềm.";
const std::string kInvalid = "Địa chỉ không hợp lệ. Ví dụ đúng: spa-cua-ban.vn";
const std::string kPlainHttp = "Phần mềm chỉ kết nối qua https. Nhập địa chỉ không có http://, ví dụ: spa-cua-ban.vn";

struct AddressCase {
    const char* typed;
    std::string origin;   // expected origin, or empty when `message` is expected
    std::string message;
};

TEST(NormalizeServerAddress, TableOfTypedAddresses) {
    const AddressCase cases[] = {
        // Nothing left once trimmed.
        {"", "", kEmpty},
        {"   ", "", kEmpty},
        {"\u00A0\u3000\t\n", "", kEmpty},
        {"///", "", kEmpty},
        {" / ", "", kEmpty},
        // Bare hosts get https; paths, queries, fragments, userinfo and default ports go.
        {"spa.vn", "https://spa.vn", ""},
        {"  spa.vn/  ", "https://spa.vn", ""},
        {"\u2003spa.vn\u3000", "https://spa.vn", ""},
        {"spa.vn /", "https://spa.vn", ""},
        {"spa.vn//", "https://spa.vn", ""},
        {"https://spa.vn/backoffice/", "https://spa.vn", ""},
        {"https://spa.vn:8443/a?b#c", "https://spa.vn:8443", ""},
        {"https://spa.vn:443", "https://spa.vn", ""},
        {"spa.vn:80", "https://spa.vn:80", ""},
        {"HTTPS://SPA.VN", "https://spa.vn", ""},
        {"https://nhan-vien:mat-khau@spa.vn/", "https://spa.vn", ""},
        {"https://spa.vn:65535", "https://spa.vn:65535", ""},
        {"https://spa.vn:65536", "", kInvalid},
        {"https://spa.vn:cong", "", kInvalid},
        // International names in their ASCII form, as the web engine writes them.
        {"Spa-Cửa-Bàn.vn", "https://xn--spa-ca-bn-x1a3375f.vn", ""},
        {"https://bücher.de/", "https://xn--bcher-kva.de", ""},
        {"faß.de", "https://xn--fa-hia.de", ""},
        {"ＳＰＡ．ＶＮ", "https://spa.vn", ""},
        {"xn--bcher-kva.de", "https://xn--bcher-kva.de", ""},
        {"xn--a.vn", "", kInvalid},
        {"spa vn", "", kInvalid},
        {"spa%20vn", "", kInvalid},
        // IPv6, compressed.
        {"https://[0:0:0:0:0:0:0:1]:8443", "https://[::1]:8443", ""},
        {"[2001:DB8::0:1]", "https://[2001:db8::1]", ""},
        {"https://[::1", "", kInvalid},
        // Local hosts may use plain http, under any spelling that parses to them.
        {"http://localhost", "http://localhost", ""},
        {"http://LocalHost:8080/", "http://localhost:8080", ""},
        {"http://127.0.0.1:3000", "http://127.0.0.1:3000", ""},
        {"http://0x7f.1", "http://127.0.0.1", ""},
        {"http://2130706433", "http://127.0.0.1", ""},
        {"http://0177.0.0.1:80", "http://127.0.0.1", ""},
        {"http://%6c%6f%63%61%6c%68%6f%73%74", "http://localhost", ""},
        {"http://spa.localhost:5000", "http://spa.localhost:5000", ""},
        {"https://localhost", "https://localhost", ""},
        // Everything else on plain http is refused.
        {"http://spa.vn", "", kPlainHttp},
        {"http://[::1]", "", kPlainHttp},
        {"http://127.0.0.2", "", kPlainHttp},
        {"http://localhost.evil.vn", "", kPlainHttp},
        {"http://evillocalhost", "", kPlainHttp},
        {"http://localhost.", "", kPlainHttp},
        // Other schemes and "://" after the host.
        {"ftp://spa.vn", "", kInvalid},
        {"file:///etc/passwd", "", kInvalid},
        {"ws://localhost", "", kInvalid},
        {"orvane://localhost/index.html", "", kInvalid},
        {"spa.vn/a://b", "", kInvalid},
        {"spa.vn?next=https://x.vn", "", kInvalid},
    };
    for (const auto& c : cases) {
        const auto got = normalize_server_address(c.typed);
        if (c.message.empty()) {
            ASSERT_TRUE(got.ok()) << "typed: " << c.typed << " refused: " << got.error();
            EXPECT_EQ(got.value(), c.origin) << "typed: " << c.typed;
        } else {
            ASSERT_FALSE(got.ok()) << "typed: " << c.typed << " gave " << got.value();
            EXPECT_EQ(got.error(), c.message) << "typed: " << c.typed;
        }
    }
}

TEST(NormalizeServerAddress, ResultIsAFixedPoint) {
    for (const char* typed : {"Spa-Cửa-Bàn.vn/x/", "http://0x7f.1:8080", "[::1]:444", "https://spa.vn:8443/"}) {
        const auto once = normalize_server_address(typed);
        ASSERT_TRUE(once.ok()) << typed;
        const auto twice = normalize_server_address(once.value());
        ASSERT_TRUE(twice.ok()) << once.value();
        EXPECT_EQ(twice.value(), once.value());
    }
}

TEST(StoredServerOrigin, GivesTheOriginOrNone) {
    ApplicationSettings settings;
    EXPECT_EQ(orvane::stored_server_origin(settings), std::nullopt);

    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"spa.vn", "https://spa.vn"},  // typed into the file by hand
        {"https://spa.vn/", "https://spa.vn"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://spa.vn", std::nullopt},
        {"", std::nullopt},
        {"ftp://spa.vn", std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        settings.server_address = stored;
        EXPECT_EQ(orvane::stored_server_origin(settings), expected) << "stored: " << stored;
        EXPECT_EQ(settings.server_address, stored);
    }
}

}  // namespace
