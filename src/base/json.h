#pragma once
// Strict JSON reading and writing for records and generic values.
//
// nlohmann/json is lenient where we must not be (it skips a byte-order mark and has no depth
// limit), so the readers here add those checks. Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace orvane::json {

using Json = nlohmann::json;

// Levels of nested arrays and objects; the outermost container counts as one.
inline constexpr int kMaxDepth = 127;

// Whole-text strict parse: valid UTF-8, no byte-order mark, nothing but JSON white space
// (space, tab, LF, CR) around the value, nesting at most kMaxDepth levels.
// Duplicate keys: the last wins.
Result<Json> parse(std::string_view text);

// The same rules as parse() without building the value. What comes back is an object of the
// top-level object's scalar members named in `keep`; other members are only checked.
Result<Json> check(std::string_view text, std::span<const std::string_view> keep = {});

// A record's fields by declaration position; std::nullopt where the record leaves a field out.
using Fields = std::vector<std::optional<Json>>;

// Object form: keys compared byte for byte; a defined key given twice is refused; other keys are
// skipped whatever their value. Array form: elements by position, at most names.size() of them.
// Any other top-level value is refused with "invalid type: …, expected <expected>".
// Same strictness as parse().
Result<Fields> read_record(std::string_view text, std::span<const std::string_view> names,
                           std::string_view expected = "a record");
// The same rules on an already parsed value (no duplicate check is possible there).
Result<Fields> read_record(const Json& value, std::span<const std::string_view> names,
                           std::string_view expected = "a record");
// Texts of these types convert to both a string_view and a Json; they are texts to read.
inline Result<Fields> read_record(const std::string& text, std::span<const std::string_view> names,
                                  std::string_view expected = "a record") {
    return read_record(std::string_view(text), names, expected);
}
inline Result<Fields> read_record(const char* text, std::span<const std::string_view> names,
                                  std::string_view expected = "a record") {
    return read_record(std::string_view(text), names, expected);
}

// Field conversions. Their refusals read like
//   invalid type: integer `5`, expected a string
//   invalid value: integer `-5`, expected an unsigned 64-bit integer
Result<std::string> as_text(const Json& value);
Result<std::optional<std::string>> as_text_or_null(const Json& value);  // expects "a string"
Result<bool> as_bool(const Json& value);
// Only a number written without sign, fraction or exponent that fits 64 bits.
Result<std::uint64_t> as_unsigned(const Json& value);
Result<std::optional<std::uint64_t>> as_unsigned_or_null(const Json& value);

// The reader's texts, for record readers that add rules of their own.
//   describe:       null | boolean `true` | integer `5` | floating point `1.5` | string "a" |
//                   array | object
std::string describe(const Json& found);
std::string invalid_type(const Json& found, std::string_view expected);   // invalid type: …, expected …
std::string invalid_length(std::size_t length, std::string_view expected);  // invalid length 3, expected …
std::string missing_field(std::string_view name);    // missing field `name`
std::string duplicate_field(std::string_view name);  // duplicate field `name`
std::string too_deep();                              // nesting deeper than 127 levels

// Nesting depth: 0 for a scalar, 1 for [] or {}, 2 for [[]], and so on. parse() refuses a text
// whose value has a depth above kMaxDepth.
int depth(const Json& value);

// Compact text; object keys in ascending byte order; non-ASCII stays UTF-8; invalid UTF-8 in a
// string is replaced by U+FFFD. A number with a fraction or exponent is written in its shortest
// form that reads back the same (2.5, 1e21, 1e-7). Never throws.
std::string dump(const Json& value);

// The value, or null when it is absent.
template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A record in declaration order: {"a":…,"b":…}, compact, each value written by dump().
using Field = std::pair<std::string_view, Json>;
std::string write_record(std::initializer_list<Field> fields);
std::string write_record(std::span<const Field> fields);

}  // namespace orvane::json
