/*
 * Parses URL strings into Url values with the URL Standard's basic parser and writes them back
 * out. parse turns an optional base Url into a Record whose path is split into segments, runs the
 * state machine over the cleaned input, and turns the resulting Record back into a Url with the
 * segments joined by '/'. The state machine reads one byte per step, using kEof for the step past
 * the end. A state hands the current byte to the next state by moving the position back with --p.
 * Host parsing and percent-encoding come from url_host.h; href and origin serialize a parsed Url.
 */
#include "base/url.h"

#include <vector>

#include "base/text.h"
#include "base/url_host.h"

namespace orvane::url {
namespace {

using detail::EncodeSet;
using detail::percent_encode_append;

// Bytes are read as unsigned char, in the range 0–255, so this value never collides with a real
// byte.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// ASCII-only folding; other bytes, including those of UTF-8 characters, pass through unchanged.
char lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); }

bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Accepts "C:" and "C|"; the '|' form is turned into ':' when it becomes the first segment of a
// file path.
bool windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool normalized_windows_drive_letter(std::string_view s) { return windows_drive_letter(s) && s[1] == ':'; }

// True for "c:" alone or followed by '/', '\\', '?' or '#': "c:/x" qualifies and "c:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Percent-encoded dots count as dots in any letter case, so "%2E" and ".%2e" are recognised as
// well.
bool single_dot(std::string_view s) { return s == "." || equals_ignore_case(s, "%2e"); }
bool double_dot(std::string_view s) {
    return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
           equals_ignore_case(s, "%2e%2e");
}

// Bytes that are not UTF-8 become U+FFFD, as a browser's string would hold them; every later step
// can then work on bytes, since each non-ASCII byte is percent-encoded or handled by IDNA whole.
std::string well_formed_utf8(std::string_view s) {
    // The reserve is only a hint, because each broken span grows to the three bytes of U+FFFD.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Step step = next_utf8(s, i);
        if (step.valid) out.append(s.substr(i, step.length));
        else out += "\xEF\xBF\xBD";
        i += step.length;
    }
    return out;
}

// The parser's working form of a URL. The host is nullopt when there is none and "" when it is
// empty, as for file URLs. A non-opaque path is a list of segments, while an opaque path is one
// string in `opaque`.
struct Record {
    std::string scheme, username, password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::vector<std::string> path;
    std::string opaque;
    bool has_opaque_path = false;
    std::optional<std::string> query, fragment;

    bool special() const { return is_special_scheme(scheme); }

    void shorten_path() {
        if (scheme == "file" && path.size() == 1 && normalized_windows_drive_letter(path[0])) return;
        if (!path.empty()) path.pop_back();
    }
};

// A non-opaque path is stored with a leading '/', so splitting starts at index 1: "/a/b/" gives
// "a", "b", "" and "/" gives one empty segment, while an empty path gives no segments.
Record from_url(const Url& u) {
    Record r;
    r.scheme = u.scheme;
    r.username = u.username;
    r.password = u.password;
    r.host = u.host;
    r.port = u.port;
    r.query = u.query;
    r.fragment = u.fragment;
    if (u.opaque_path) {
        r.has_opaque_path = true;
        r.opaque = u.path;
    } else if (!u.path.empty()) {
        std::size_t start = 1;
        for (;;) {
            const std::size_t slash = u.path.find('/', start);
            if (slash == std::string::npos) {
                r.path.push_back(u.path.substr(start));
                break;
            }
            r.path.push_back(u.path.substr(start, slash - start));
            start = slash + 1;
        }
    }
    return r;
}

// Each segment is written with a leading '/', so no segments gives an empty path and one empty
// segment gives "/".
Url to_url(Record r) {
    Url u;
    u.scheme = std::move(r.scheme);
    u.username = std::move(r.username);
    u.password = std::move(r.password);
    u.host = std::move(r.host);
    u.port = r.port;
    u.query = std::move(r.query);
    u.fragment = std::move(r.fragment);
    u.opaque_path = r.has_opaque_path;
    if (r.has_opaque_path) {
        u.path = std::move(r.opaque);
    } else {
        for (const auto& segment : r.path) {
            u.path += '/';
            u.path += segment;
        }
    }
    return u;
}

enum class State {
    scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
    relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
    port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

// The basic URL parser of the URL Standard, without state overrides (no setters here).
std::optional<Record> run_parser(std::string_view raw, const Record* base) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
    std::size_t first = 0, last = raw.size();
    while (first < last && static_cast<unsigned char>(raw[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 0x20) --last;
    // Invalid bytes are replaced before tabs and newlines are removed, so every byte of `input`
    // belongs to well-formed UTF-8.
    std::string input;
    for (char c : well_formed_utf8(raw.substr(first, last - first))) {
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    }

    // `buffer` gathers the component being read. `at_sign_seen` and `password_token_seen` carry
    // userinfo state across several '@', and `inside_brackets` keeps the ':' of an IPv6 literal
    // from starting a port.
    Record url;
    State state = State::scheme_start;
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(input.size());
    // Peeks at what follows position p; empty at or past the end.
    auto remaining = [&](std::ptrdiff_t p) -> std::string_view {
        return p + 1 < size ? std::string_view(input).substr(static_cast<std::size_t>(p + 1)) : std::string_view();
    };
    auto from = [&](std::ptrdiff_t p) -> std::string_view {
        return p < size ? std::string_view(input).substr(static_cast<std::size_t>(p)) : std::string_view();
    };
    // '?' starts the query and '#' the fragment; false for any other code point.
    auto start_query_or_fragment = [&](int c) {
        if (c == '?') {
            url.query = "";
            state = State::query;
            return true;
        }
        if (c == '#') {
            url.fragment = "";
            state = State::fragment;
            return true;
        }
        return false;
    };
    // What closes the authority, the host and the port.
    auto ends_host = [&](int c) {
        return c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\');
    };
    // The host in the buffer becomes the URL's; false when it is not a valid host.
    auto take_host = [&] {
        // The host parser is told whether the scheme is non-special. On success, the buffer is
        // cleared for the next component.
        auto host = detail::parse_host(buffer, !url.special());
        if (!host) return false;
        url.host = std::move(host);
        buffer.clear();
        return true;
    };
    // Only reached from relative states, which the no_scheme check enters only when a base exists.
    auto take_base_authority = [&] {
        url.username = base->username;
        url.password = base->password;
        url.host = base->host;
        url.port = base->port;
    };

    // p == size is the kEof step. A state that moves p back at that point makes the next iteration
    // see kEof again, so several states can each handle the end in turn.
    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = p < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(p)]) : kEof;
        switch (state) {
            case State::scheme_start:
                if (is_alpha(c)) {
                    buffer += lower(c);
                    state = State::scheme;
                } else {
                    // Not a letter, so there is no scheme: the same byte is re-read in no_scheme.
                    state = State::no_scheme;
                    --p;
                }
                break;

            case State::scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer += lower(c);
                } else if (c == ':') {
                    url.scheme = std::move(buffer);
                    buffer.clear();
                    if (url.scheme == "file") {
                        state = State::file;
                    } else if (url.special() && base && base->scheme == url.scheme) {
                        state = State::special_relative_or_authority;
                    } else if (url.special()) {
                        state = State::special_authority_slashes;
                    } else if (remaining(p).starts_with('/')) {
                        state = State::path_or_authority;
                        // The '/' is consumed here, so path_or_authority looks at the byte after
                        // it.
                        ++p;
                    } else {
                        url.has_opaque_path = true;
                        state = State::opaque_path;
                    }
                } else {
                    // What was read is not a scheme ("foo/bar" reaches '/'), so parsing restarts
                    // at byte 0; p = -1 becomes 0 after the loop's increment.
                    buffer.clear();
                    state = State::no_scheme;
                    p = -1;
                }
                break;

            case State::no_scheme:
                // Without a base, or with an opaque base, only a fragment-only reference such as
                // "#x" can succeed.
                if (!base || (base->has_opaque_path && c != '#')) return std::nullopt;
                if (base->has_opaque_path && c == '#') {
                    url.scheme = base->scheme;
                    url.has_opaque_path = true;
                    url.opaque = base->opaque;
                    url.query = base->query;
                    url.fragment = "";
                    state = State::fragment;
                } else {
                    state = base->scheme != "file" ? State::relative : State::file;
                    --p;
                }
                break;

            case State::special_relative_or_authority:
                // A "//" starts a new authority even though the scheme matched the base.
                if (c == '/' && remaining(p).starts_with('/')) {
                    state = State::special_authority_ignore_slashes;
                    ++p;
                } else {
                    state = State::relative;
                    --p;
                }
                break;

            case State::path_or_authority:
                if (c == '/') {
                    state = State::authority;
                } else {
                    state = State::path;
                    --p;
                }
                break;

            case State::relative:
                url.scheme = base->scheme;
                if (c == '/' || (url.special() && c == '\\')) {
                    state = State::relative_slash;
                } else {
                    take_base_authority();
                    url.path = base->path;
                    url.query = base->query;
                    // On a byte other than '?', '#' or the end, the input is a relative path: the
                    // base query is dropped and the last base segment removed, so "c" against
                    // "/a/b" gives "/a/c". At the end of input, the base path and query are kept
                    // whole.
                    if (!start_query_or_fragment(c) && c != kEof) {
                        url.query.reset();
                        url.shorten_path();
                        state = State::path;
                        --p;
                    }
                }
                break;

            case State::relative_slash:
                if (url.special() && (c == '/' || c == '\\')) {
                    state = State::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = State::authority;
                } else {
                    // A single slash, as in "/x", keeps the base authority but builds the path
                    // from scratch.
                    take_base_authority();
                    state = State::path;
                    --p;
                }
                break;

            case State::special_authority_slashes:
                // Missing slashes are tolerated: "http:example.com" is re-read in the next state
                // without them.
                state = State::special_authority_ignore_slashes;
                if (c == '/' && remaining(p).starts_with('/')) ++p;
                else --p;
                break;

            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = State::authority;
                    --p;
                }
                break;

            case State::authority:
                if (c == '@') {
                    // A later '@' means the earlier one belonged to the userinfo, so it is carried
                    // as "%40". Only the first ':' ever seen splits username from password; later
                    // colons are encoded into the password.
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (char b : buffer) {
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        percent_encode_append(password_token_seen ? url.password : url.username,
                                              std::string_view(&b, 1), EncodeSet::userinfo);
                    }
                    buffer.clear();
                } else if (ends_host(c)) {
                    if (at_sign_seen && buffer.empty()) return std::nullopt;
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::host;
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case State::host:
                // A ':' outside brackets ends the host and starts the port; an empty host before
                // it fails.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty() || !take_host()) return std::nullopt;
                    state = State::port;
                } else if (ends_host(c)) {
                    // The delimiter is left for path_start.
                    --p;
                    if (url.special() && buffer.empty()) return std::nullopt;
                    if (!take_host()) return std::nullopt;
                    state = State::path_start;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer += static_cast<char>(c);
                }
                break;

            case State::port:
                if (is_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (ends_host(c)) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        for (char d : buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            if (port > 65535) return std::nullopt;
                        }
                        const auto fallback = default_port(url.scheme);
                        if (fallback && *fallback == port) url.port.reset();
                        else url.port = static_cast<std::uint16_t>(port);
                        buffer.clear();
                    }
                    state = State::path_start;
                    --p;
                } else {
                    return std::nullopt;
                }
                break;

            // File URLs always get a host, empty by default. Without a slash, a file base supplies
            // host, path and query in the same way the relative state does.
            case State::file:
                url.scheme = "file";
                url.host = "";
                if (c == '/' || c == '\\') {
                    state = State::file_slash;
                } else if (base && base->scheme == "file") {
                    url.host = base->host;
                    url.path = base->path;
                    url.query = base->query;
                    if (!start_query_or_fragment(c) && c != kEof) {
                        url.query.reset();
                        if (!starts_with_windows_drive_letter(from(p))) url.shorten_path();
                        else url.path.clear();
                        state = State::path;
                        --p;
                    }
                } else {
                    state = State::path;
                    --p;
                }
                break;

            case State::file_slash:
                if (c == '/' || c == '\\') {
                    state = State::file_host;
                } else {
                    if (base && base->scheme == "file") {
                        url.host = base->host;
                        if (!starts_with_windows_drive_letter(from(p)) && !base->path.empty() &&
                            normalized_windows_drive_letter(base->path[0])) {
                            url.path.push_back(base->path[0]);
                        }
                    }
                    state = State::path;
                    --p;
                }
                break;

            case State::file_host:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (windows_drive_letter(buffer)) {
                        // Left in the buffer: it becomes the first path segment.
                        state = State::path;
                    } else if (buffer.empty()) {
                        url.host = "";
                        state = State::path_start;
                    } else {
                        // A file URL is special, so its host is parsed as a domain.
                        if (!take_host()) return std::nullopt;
                        if (*url.host == "localhost") url.host = "";
                        state = State::path_start;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case State::path_start:
                // Special schemes consume one leading slash of either kind. For other schemes, the
                // end of input leaves the parser here with an empty path.
                if (url.special()) {
                    state = State::path;
                    if (c != '/' && c != '\\') --p;
                } else if (!start_query_or_fragment(c) && c != kEof) {
                    state = State::path;
                    if (c != '/') --p;
                }
                break;

            case State::path: {
                const bool slash = c == '/' || (url.special() && c == '\\');
                // A segment ends at a slash, '?', '#' or the end. ".." removes the last segment
                // and "." adds nothing. At the end of input, an empty segment is added so that
                // "/a/.." gives "/" and "/a/." gives "/a/".
                if (c == kEof || slash || c == '?' || c == '#') {
                    if (double_dot(buffer)) {
                        url.shorten_path();
                        if (!slash) url.path.emplace_back();
                    } else if (single_dot(buffer) && !slash) {
                        url.path.emplace_back();
                    } else if (!single_dot(buffer)) {
                        // Only the first segment of a file path is normalized, so "C|" becomes
                        // "C:".
                        if (url.scheme == "file" && url.path.empty() && windows_drive_letter(buffer)) buffer[1] = ':';
                        url.path.push_back(buffer);
                    }
                    buffer.clear();
                    // At a slash or the end this changes nothing, and the state stays path.
                    start_query_or_fragment(c);
                } else {
                    const char b = static_cast<char>(c);
                    percent_encode_append(buffer, std::string_view(&b, 1), EncodeSet::path);
                }
                break;
            }

            case State::opaque_path:
                // Bytes up to '?' or '#' are added with only the C0-control set encoded.
                if (!start_query_or_fragment(c) && c != kEof) {
                    const char b = static_cast<char>(c);
                    percent_encode_append(url.opaque, std::string_view(&b, 1), EncodeSet::c0_control);
                }
                break;

            case State::query:
                // The query is collected raw and encoded in one pass at '#' or the end; special
                // schemes use a wider encode set.
                if (c == '#' || c == kEof) {
                    percent_encode_append(*url.query, buffer,
                                          url.special() ? EncodeSet::special_query : EncodeSet::query);
                    buffer.clear();
                    start_query_or_fragment(c);
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case State::fragment:
                // Everything up to the end belongs to the fragment, including any further '#'.
                if (c != kEof) {
                    const char b = static_cast<char>(c);
                    percent_encode_append(*url.fragment, std::string_view(&b, 1), EncodeSet::fragment);
                }
                break;
        }
        if (p >= size) break;
    }
    return url;
}

}  // namespace

// Exactly six schemes are special; file is special but has no default port.
bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool Url::special() const { return is_special_scheme(scheme); }

// Userinfo is written only when non-empty, and the password only together with a ':'. A port is
// present only when it differs from the default, because the parser drops the default one.
std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port) {
            out += ':';
            out += std::to_string(*port);
        }
    } else if (!opaque_path && path.starts_with("//")) {
        // Keeps "web+demo:/.//not-a-host/" from reading back as a host.
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::string Url::origin() const {
    if (scheme == "blob") {
        auto inner = parse(path);
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
        std::string out = scheme + "://" + host.value_or("");
        if (port) {
            out += ':';
            out += std::to_string(*port);
        }
        return out;
    }
    return "null";
}

// The base is converted to a Record first, and any failure in parsing gives nullopt.
std::optional<Url> parse(std::string_view input, const Url* base) {
    std::optional<Record> base_record;
    if (base) base_record = from_url(*base);
    auto record = run_parser(input, base_record ? &*base_record : nullptr);
    if (!record) return std::nullopt;
    return to_url(std::move(*record));
}

}  // namespace orvane::url
