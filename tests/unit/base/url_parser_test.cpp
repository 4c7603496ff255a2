// The URL forms the program itself meets: its local pages, internal schemes and relative links.

#include <gtest/gtest.h>

#include "base/url.h"

namespace {

using orvane::url::parse;

// One expected result: href is the whole serialised URL, origin is "null" for an opaque origin,
// and host is nullopt when the URL has no host at all, which differs from an empty host.
struct FormCase {
    const char* input;
    const char* href;
    const char* origin;
    const char* scheme;
    std::optional<std::string> host;
    const char* path;
};

TEST(UrlParser, FormsTheProgramMeets) {
    // The cases show the scheme lower-cased while a non-special host keeps its case, the default
    // port 443 and a .. segment removed, non-ASCII and spaces percent-encoded as UTF-8 with
    // existing escapes kept, and a blob origin taken from its inner https URL while orvane and ftp
    // inner URLs give "null".
    const FormCase cases[] = {
        {"orvane://localhost/mat-mang.html?in=don&ma=1#x", "orvane://localhost/mat-mang.html?in=don&ma=1#x", "null",
         "orvane", "localhost", "/mat-mang.html"},
        {"ORVANE://LocalHost/index.html", "orvane://LocalHost/index.html", "null", "orvane", "LocalHost",
         "/index.html"},
        {"about:blank", "about:blank", "null", "about", std::nullopt, "blank"},
        {"data:text/html,<p>Xin chào</p>", "data:text/html,<p>Xin ch%C3%A0o</p>", "null", "data", std::nullopt,
         "text/html,<p>Xin ch%C3%A0o</p>"},
        {"blob:https://spa.vn:8443/4b1e", "blob:https://spa.vn:8443/4b1e", "https://spa.vn:8443", "blob",
         std::nullopt, "https://spa.vn:8443/4b1e"},
        {"blob:orvane://localhost/4b1e", "blob:orvane://localhost/4b1e", "null", "blob", std::nullopt,
         "orvane://localhost/4b1e"},
        {"blob:ftp://spa.vn/4b1e", "blob:ftp://spa.vn/4b1e", "null", "blob", std::nullopt, "ftp://spa.vn/4b1e"},
        {"MAILTO:le-tan@spa.vn", "mailto:le-tan@spa.vn", "null", "mailto", std::nullopt, "le-tan@spa.vn"},
        {"tel:+84 28 1234", "tel:+84 28 1234", "null", "tel", std::nullopt, "+84 28 1234"},
        {"HTTPS://SPA.VN:443/Backoffice/../don?a=1", "https://spa.vn/don?a=1", "https://spa.vn", "https", "spa.vn",
         "/don"},
        {"https://spa.vn/t%E1%BA%A1m/ạ b", "https://spa.vn/t%E1%BA%A1m/%E1%BA%A1%20b", "https://spa.vn", "https",
         "spa.vn", "/t%E1%BA%A1m/%E1%BA%A1%20b"},
        // Bytes that are not UTF-8 stand for U+FFFD, as in the engine's own strings.
        {"https://spa.vn/\xFF", "https://spa.vn/%EF%BF%BD", "https://spa.vn", "https", "spa.vn", "/%EF%BF%BD"},
    };
    // ASSERT_TRUE returns from the whole test on failure, so url is never dereferenced when a case
    // does not parse.
    for (const auto& c : cases) {
        const auto url = parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
        EXPECT_EQ(url->origin(), c.origin) << c.input;
        EXPECT_EQ(url->scheme, c.scheme) << c.input;
        EXPECT_EQ(url->host, c.host) << c.input;
        EXPECT_EQ(url->path, c.path) << c.input;
    }
}

TEST(UrlParser, RelativeLinksResolveAgainstAParsedBase) {
    const auto base = parse("https://spa.vn/backoffice/don/mo?x=1#top");
    ASSERT_TRUE(base);
    // Traced against the base path /backoffice/don/mo: a bare name replaces mo, .. also drops don,
    // ?y=2 keeps the path and swaps the query, #cuoi keeps path and query, // or backslashes start
    // a new host under https, and "" gives the base without its fragment.
    const std::pair<const char*, const char*> cases[] = {
        {"chi-tiet", "https://spa.vn/backoffice/don/chi-tiet"},
        {"../khach", "https://spa.vn/backoffice/khach"},
        {"/tai-ung-dung/may-tinh/phien-ban.json", "https://spa.vn/tai-ung-dung/may-tinh/phien-ban.json"},
        {"?y=2", "https://spa.vn/backoffice/don/mo?y=2"},
        {"#cuoi", "https://spa.vn/backoffice/don/mo?x=1#cuoi"},
        {"//khac.vn/a", "https://khac.vn/a"},
        {"\\\\khac.vn\\a", "https://khac.vn/a"},
        {"https:trang", "https://spa.vn/backoffice/don/trang"},  // same scheme: still relative
        {"http:trang", "http://trang/"},                         // another scheme: a host
        {"", "https://spa.vn/backoffice/don/mo?x=1"},
    };
    for (const auto& [input, expected] : cases) {
        const auto url = parse(input, &*base);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->href(), expected) << input;
    }
    const auto opaque_base = parse("mailto:le-tan@spa.vn");
    ASSERT_TRUE(opaque_base);
    // mailto has an opaque path, so a relative path cannot resolve against it and parse fails;
    // only a fragment-only input succeeds, keeping the base's path.
    EXPECT_FALSE(parse("khac", &*opaque_base));
    const auto with_fragment = parse("#a", &*opaque_base);
    ASSERT_TRUE(with_fragment);
    EXPECT_EQ(with_fragment->href(), "mailto:le-tan@spa.vn#a");
}

TEST(UrlParser, RefusesWhatIsNotAUrl) {
    // Refused inputs include an empty string, a host with no scheme or base, an empty host, a port
    // over 65535 or with a letter, a space or a forbidden or undecodable code point in the host,
    // an unclosed IPv6 bracket, and IPv4-like hosts with too many parts or an out-of-range number.
    for (const char* input : {"", "spa.vn", "https://", "https://spa.vn:65536/", "https://sp a.vn", "https://[::1",
                              "https://spa.vn:8o", "https://u@", "http://1.2.3.4.5", "http://256.0.0.1.",
                              "http://0x100000000", "https://xn--a.vn", "https://a\u200Cb.vn", "https://%zz.vn",
                              "https://%00.vn", "https://\xFF.vn", "sc://a b/"}) {
        EXPECT_FALSE(parse(input)) << input;
    }
}

}  // namespace
