#pragma once
// URLs as browsers read them (WHATWG URL Standard): the parser behind every origin comparison.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::url {

struct Url {
    std::string scheme;  // lower case, without ':'
    std::string username, password;
    // Serialised: ASCII domain, dotted IPv4, "[v6]", or a percent-encoded opaque host for
    // non-special schemes; none: no host.
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    std::string path;                   // serialised path ("/a/b", or an opaque path)
    std::optional<std::string> query, fragment;  // without '?' / '#'
    bool opaque_path = false;           // "mailto:x", "data:…": the path is one opaque text

    std::string href() const;    // full serialisation
    std::string origin() const;  // ASCII serialisation of the origin; "null" for opaque origins
    bool special() const;
};

// None means the input is not a URL (relative input needs a base).
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace orvane::url
