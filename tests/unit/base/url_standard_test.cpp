// The URL Standard's own test table, run through our parser.

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/url.h"

namespace {

using orvane::url::Url;

// The table holds lone surrogates, which a browser turns into U+FFFD before parsing; so do we,
// since JSON readers refuse them.
std::string replace_lone_surrogates(const std::string& text) {
    auto escape_at = [&](std::size_t i, unsigned lo, unsigned hi) {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
        const unsigned v = std::stoul(text.substr(i + 2, 4), nullptr, 16);
        return v >= lo && v <= hi;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escaped backslash is copied as a pair and skipped, so a u after it stays text and
        // does not start an escape.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += "\\\\";
            ++i;
        } else if (escape_at(i, 0xD800, 0xDBFF)) {
            if (escape_at(i + 6, 0xDC00, 0xDFFF)) {
                out += text.substr(i, 12);
                i += 11;
            } else {
                out += "\\uFFFD";
                i += 5;
            }
        } else if (escape_at(i, 0xDC00, 0xDFFF)) {
            out += "\\uFFFD";
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

nlohmann::json load_cases() {
    // Opened in binary so every byte reaches the surrogate pass and the JSON reader unchanged.
    std::ifstream in(ORVANE_SOURCE_DIR "/tests/unit/base/data/urltestdata.json", std::ios::binary);
    EXPECT_TRUE(in) << "urltestdata.json is missing";
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

// These mirror the table's fields: search and hash are "" when the part is absent or empty, and
// port is "" when none is stored.
std::string search_of(const Url& u) { return u.query && !u.query->empty() ? "?" + *u.query : ""; }
std::string hash_of(const Url& u) { return u.fragment && !u.fragment->empty() ? "#" + *u.fragment : ""; }
std::string port_of(const Url& u) { return u.port ? std::to_string(*u.port) : ""; }
// host adds ":port" to the hostname only when a port is set.
std::string host_of(const Url& u) {
    std::string h = u.host.value_or("");
    if (u.port) {
        h += ':';
        h += port_of(u);
    }
    return h;
}

// Compares every attribute the table gives; returns the first difference, or "" when all match.
std::string difference(const nlohmann::json& c) {
    const std::string input = c["input"];
    std::optional<Url> base;
    // Only a string base is parsed; a base that fails is reported as the difference instead of
    // being tested against.
    if (c.contains("base") && c["base"].is_string()) {
        base = orvane::url::parse(c["base"].get<std::string>());
        if (!base) return "base did not parse";
    }
    const auto url = orvane::url::parse(input, base ? &*base : nullptr);
    // For a row expecting failure, "" means the parse was refused; otherwise the message shows the
    // href it should not have produced.
    if (c.value("failure", false)) return url ? "parsed, expected failure: " + url->href() : "";
    if (!url) return "failed, expected " + c["href"].get<std::string>();

    // Each pair is named after a table key; protocol is the scheme with ':' added.
    const std::pair<const char*, std::string> got[] = {
        {"href", url->href()},
        {"origin", url->origin()},
        {"protocol", url->scheme + ":"},
        {"username", url->username},
        {"password", url->password},
        {"host", host_of(*url)},
        {"hostname", url->host.value_or("")},
        {"port", port_of(*url)},
        {"pathname", url->path},
        {"search", search_of(*url)},
        {"hash", hash_of(*url)},
    };
    for (const auto& [key, value] : got) {
        // Keys a row does not give are skipped, so a partial row compares only what it holds.
        if (c.contains(key) && c[key].get<std::string>() != value) {
            return std::string(key) + ": got \"" + value + "\", expected \"" + c[key].get<std::string>() + "\"";
        }
    }
    return "";
}

TEST(UrlStandardTable, EveryCaseMatches) {
    const auto cases = load_cases();
    int run = 0, special_run = 0;
    for (const auto& c : cases) {
        // Entries that are not objects are skipped and not counted.
        if (!c.is_object()) continue;
        ++run;
        const std::string input = c["input"];
        const std::string base = c.contains("base") && c["base"].is_string() ? c["base"].get<std::string>() : "";
        const std::string why = difference(c);
        EXPECT_EQ(why, "") << "input: " << nlohmann::json(input).dump() << " base: " << base;
        // special_run counts the rows whose expected origin is not "null".
        if (c.contains("origin") && c["origin"] != "null") ++special_run;
    }
    // Guards against a table that quietly lost its cases.
    EXPECT_GT(run, 500);
    EXPECT_GT(special_run, 200);
}

}  // namespace

namespace {

// A serialised URL must read back as itself: stored origins and the addresses handed to the
// browser are parsed again later.
TEST(UrlStandardTable, SerialisationReadsBackUnchanged) {
    for (const auto& c : load_cases()) {
        if (!c.is_object() || c.value("failure", false)) continue;
        std::optional<Url> base;
        if (c["base"].is_string()) base = orvane::url::parse(c["base"].get<std::string>());
        const auto url = orvane::url::parse(c["input"].get<std::string>(), base ? &*base : nullptr);
        if (!url) continue;  // reported by EveryCaseMatches
        // The href is absolute, so it is parsed again without a base; both href and origin must
        // match the first parse.
        const auto again = orvane::url::parse(url->href());
        ASSERT_TRUE(again) << url->href();
        EXPECT_EQ(again->href(), url->href());
        EXPECT_EQ(again->origin(), url->origin()) << url->href();
    }
}

}  // namespace
