/*
 * Turns the host part of a URL into its serialised form, following the WHATWG host parser.
 * parse_host picks the route: bracketed text goes through parse_ipv6 and serialise_ipv6, hosts of
 * non-special schemes are checked and percent-encoded as opaque text, and all others are
 * percent-decoded, mapped to ASCII by domain_to_ascii (a lower-casing fast path or ICU's UTS 46),
 * then reread as IPv4 when the last label looks numeric. The percent-encoding helpers used by the
 * rest of the URL parser live here too, and one ICU converter is created on first use and shared
 * by every later call.
 */
#include "base/url_host.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unicode/uidna.h>

namespace orvane::url::detail {
namespace {

// Upper-case digits, so percent_encode_append writes "%2F", never "%2f".
constexpr char kHex[] = "0123456789ABCDEF";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Assumes c already passed is_ascii_hex; any other byte gives a meaningless value.
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Code points that may not appear in any host, opaque ones included; the domain check adds more.
bool forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

// Adds C0 controls, '%' and DEL, which opaque hosts may keep but domains may not.
bool forbidden_domain_code_point(unsigned char c) {
    return forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Returns at least one part: "a..b." gives "a", "", "b", "", and an empty input gives one empty
// part, which lets callers use back() without a size check.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// One part of an IPv4 address: decimal, "0x" hex or leading-zero octal. Values past 2^32 are
// clamped, which still fails every range check later on.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    // An empty part, as in "1..2", is never a number.
    if (part.empty()) return std::nullopt;
    int radix = 10;
    // "0x" alone leaves an empty part and yields 0, as the standard's parser does.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        // Any other leading zero means octal: "010" is 8, and "09" fails because 9 is no octal
        // digit.
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : part) {
        int digit;
        if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
        else if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        else return std::nullopt;
        value = value * radix + digit;
        // Capping keeps the multiplication from wrapping on long inputs; the cap lies above every
        // limit parse_ipv4 accepts, so a capped value always fails there.
        if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
    }
    return value;
}

// One trailing dot is ignored, so "1.2.3.4." counts; an empty input gives false.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty()) {
        bool all_digits = true;
        for (char c : last) all_digits = all_digits && is_ascii_digit(c);
        // Plain digits count however long, so "example.999999999999" goes to parse_ipv4 and fails
        // there instead of staying a domain.
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
    auto parts = split_dots(input);
    // One trailing dot is dropped, matching ends_in_a_number.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    // Every number but the last must fit one byte; the last fills the remaining bytes.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));

    std::string out;
    // Writes the four bytes high first in decimal, whatever radix the input used.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift) out += '.';
    }
    return out;
}

// `piece` is the next of eight 16-bit pieces to fill and `compress` the piece index where "::"
// stood; at() yields -1 past the end, so lookahead needs no bounds checks.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    std::optional<int> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

    // A leading colon is valid only as "::"; ":1::" fails.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        // A ninth piece is refused.
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            // A second "::" is refused.
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        // At most four hex digits are read; a fifth is left unconsumed and fails below as an
        // unexpected byte.
        while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
            value = value * 16 + hex_value(static_cast<char>(at(p)));
            ++p;
            ++length;
        }
        // A dot after the digits means they began an embedded IPv4 tail, so the pointer backs up
        // and they are read again as decimal.
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            // The IPv4 tail fills two pieces, so it must start by piece 6.
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                std::optional<unsigned> v4;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
                while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
                    const unsigned digit = static_cast<unsigned>(at(p) - '0');
                    // A leading zero followed by more digits, as in "01", is refused, and each
                    // number must stay at most 255.
                    if (!v4) v4 = digit;
                    else if (*v4 == 0) return std::nullopt;
                    else v4 = *v4 * 10 + digit;
                    if (*v4 > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            // Exactly four numbers, and the tail must end the input because the loop stops after
            // it.
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A trailing single colon as in "1:" is refused; in "1::" the second colon is taken by
            // the ':' branch on the next pass.
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the pieces written after "::" to the end: in "1::2", compress is 2 and the 2
        // written at index 2 is swapped to index 7, leaving 1:0:0:0:0:0:0:2.
        int swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::" all eight pieces must be present.
        return std::nullopt;
    }
    return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
    // best_len starts at 1, so a lone zero piece is never compressed, and only a strictly longer
    // run replaces the best: 2001:db8:0:0:1:0:0:1 becomes [2001:db8::1:0:0:1].
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    std::string out = "[";
    bool ignore_zero = false;
    for (int i = 0; i < 8; ++i) {
        // Skips only the rest of the compressed run; the first non-zero piece ends it.
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        if (i == best) {
            // At index 0 both colons are written; elsewhere the colon after the previous piece
            // supplies the first.
            out += (i == 0) ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string piece;
        unsigned v = address[i];
        // Lower-case hex without leading zeros; the do-while still prints "0" for a zero piece.
        do {
            piece.insert(piece.begin(), digits[v & 0xF]);
            v >>= 4;
        } while (v);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// Opaque hosts are neither decoded nor lower-cased: a forbidden code point fails the host, '%' is
// kept, and only controls and non-ASCII bytes are percent-encoded.
std::optional<std::string> parse_opaque_host(std::string_view input) {
    for (unsigned char c : input) {
        if (forbidden_host_code_point(c)) return std::nullopt;
    }
    std::string out;
    percent_encode_append(out, input, EncodeSet::c0_control);
    return out;
}

// ICU's UTS 46, the one the web engine uses, so a typed host and the engine's agree byte for byte.
// libidn2 could not serve here: it always applies IDNA2008 validity (refusing symbols such as
// U+2603 that browsers accept) and hyphen rules that browsers switch off.
const UIDNA* uts46() {
    // C++ runs this initialiser once even when threads race; if ICU cannot build the converter the
    // process aborts.
    static const UIDNA* const instance = [] {
        UErrorCode error = U_ZERO_ERROR;
        // Transitional processing, STD3 rules and DNS length checks stay off.
        const UIDNA* made =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &error);
        if (U_FAILURE(error) || !made) {
            std::fprintf(stderr, "ICU UTS 46 unavailable: %s\n", u_errorName(error));
            std::abort();
        }
        return made;
    }();
    return instance;
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    // CheckHyphens and VerifyDnsLength are off: these findings do not fail the host.
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // Four bytes per input byte plus slack is a first guess; when it is short ICU reports the
    // needed length and the second attempt uses it.
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length =
            uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                                   static_cast<std::int32_t>(out.size()), &info, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            // The extra byte leaves room for ICU's terminating NUL.
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        // Any reported error outside the ignored ones, such as a bidi or joiner finding, fails the
        // whole domain.
        if (U_FAILURE(error) || (info.errors & ~kIgnored) != 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    // Reached only if the resized buffer was still too small.
    return std::nullopt;
}

}  // namespace

// Bytes below 0x20 or above 0x7E, every non-ASCII UTF-8 byte among them, are encoded in every set;
// the printable extras then nest, query inside special_query and path, path inside userinfo.
bool in_encode_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::c0_control:
            return false;
        case EncodeSet::fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::special_query:
            return in_encode_set(c, EncodeSet::query) || c == '\'';
        case EncodeSet::path:
            return in_encode_set(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
        case EncodeSet::userinfo:
            return in_encode_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' ||
                   c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
    }
    // Reached only for a value outside the enumerators.
    return true;
}

// Appends to out; each encoded byte becomes three characters, a space giving "%20".
void percent_encode_append(std::string& out, std::string_view in, EncodeSet set) {
    for (unsigned char c : in) {
        if (in_encode_set(c, set)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A '%' without two hex digits after it is copied as is: "%4" and "%zz" stay literal,
        // "%41" becomes "A".
        if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(in[i + 1]) && is_ascii_hex(in[i + 2])) {
            out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// ASCII input is only lower-cased unless some label starts with "xn--" in any case; such input and
// any non-ASCII input go through ICU, which maps and validates it.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
    bool ascii = true;
    for (unsigned char c : domain) ascii = ascii && c < 0x80;
    bool punycode_label = false;
    if (ascii) {
        for (auto label : split_dots(domain)) {
            punycode_label = punycode_label ||
                             (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
                              label[2] == '-' && label[3] == '-');
        }
    }
    std::string result;
    if (ascii && !punycode_label) {
        result.reserve(domain.size());
        for (char c : domain) result += ascii_lower(c);
    } else {
        // Bytes that are not UTF-8 reach ICU as U+FFFD, which it refuses.
        auto ascii = uts46_to_ascii(domain);
        if (!ascii) return std::nullopt;
        result = std::move(*ascii);
    }
    // An empty result fails, whichever path produced it.
    if (result.empty()) return std::nullopt;
    // Checked after mapping, since UTS 46 output may hold forbidden ASCII and the fast path
    // checked nothing.
    for (unsigned char c : result) {
        if (forbidden_domain_code_point(c)) return std::nullopt;
    }
    return result;
}

std::optional<std::string> parse_host(std::string_view input, bool opaque) {
    // Brackets are tested before `opaque`, so "[::1]" is read as IPv6 for every scheme.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return serialise_ipv6(*address);
    }
    if (opaque) return parse_opaque_host(input);
    // Percent-decoding comes first, so "ex%61mple.com" is mapped as "example.com".
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return std::nullopt;
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace orvane::url::detail
