#pragma once
// Host parsing for the URL parser: domains through IDNA, IPv4, IPv6 and opaque hosts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::url::detail {

// Serialised host, or none on failure. `opaque` is true for hosts of non-special schemes.
std::optional<std::string> parse_host(std::string_view input, bool opaque);

// UTS 46 ToASCII with the options browsers use; none on failure.
std::optional<std::string> domain_to_ascii(std::string_view utf8_domain);

// Percent-encoding shared by the parser and the host parser.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };
bool in_encode_set(unsigned char c, EncodeSet set);
void percent_encode_append(std::string& out, std::string_view in, EncodeSet set);
std::string percent_decode(std::string_view in);

}  // namespace orvane::url::detail
