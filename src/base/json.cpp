/*
 * Reads JSON through nlohmann's SAX interface into one of two handlers. Builder assembles the
 * whole value, refusing nesting past kMaxDepth and, when given record names, a repeated named
 * top-level key. Checker applies the same depth rule but keeps only chosen top-level scalars.
 * parse_with runs either handler and turns a failed parse or any exception into an Error.
 * fields_of maps a parsed value onto record fields by name or position. Writing walks values
 * recursively with its own number and string formatting, and the describe helpers build the texts
 * every refusal uses.
 */
#include "base/json.h"

#include <algorithm>
#include <exception>

namespace orvane::json {
namespace {

using value_t = Json::value_t;

// nlohmann's message without its "[json.exception.parse_error.101] " tag and without the echo of
// the last token, which can be long and is not always valid UTF-8; the position is enough.
std::string parse_error_text(const nlohmann::detail::exception& e) {
    // The bracketed tag is cut only when the text starts with '[' and contains "] ". For "…invalid
    // literal; last read: 'tru'; expected X" the result is "…invalid literal; expected X".
    std::string_view text = e.what();
    if (auto end = text.find("] "); !text.empty() && text.front() == '[' && end != std::string_view::npos) {
        text.remove_prefix(end + 2);
    }
    constexpr std::string_view kEcho = "; last read: '";
    constexpr std::string_view kExpected = "'; expected ";
    if (auto echo = text.find(kEcho); echo != std::string_view::npos) {
        std::string message(text.substr(0, echo));
        if (auto expected = text.rfind(kExpected);
            expected != std::string_view::npos && expected >= echo + kEcho.size()) {
            // rfind takes the last match, and the position test ensures it lies past the echo's
            // start. The +1 skips the echo's closing quote.
            message += text.substr(expected + 1);
        }
        return message;
    }
    return std::string(text);
}

// Builds the value from nlohmann's SAX events so that depth and duplicate fields can be refused
// while reading; nlohmann's own DOM parser has neither check.
class Builder {
public:
    // With `record_names`, a defined key given twice in the top-level object is refused.
    explicit Builder(std::span<const std::string_view> record_names = {})
        : names_(record_names), seen_(record_names.size(), false) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool v) { return add(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return add(Json(v)); }
    bool string(Json::string_t& v) { return add(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return refuse("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Json(value_t::object)); }
    bool start_array(std::size_t) { return open(Json(value_t::array)); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // stack_.size() == 1 means the event is inside the top-level object. Only names listed in
    // names_ are tracked, each with a seen_ flag. The key is held in key_ until the next add()
    // places a value under it.
    bool key(Json::string_t& k) {
        if (stack_.size() == 1 && !names_.empty()) {
            auto it = std::find(names_.begin(), names_.end(), std::string_view(k));
            if (it != names_.end()) {
                auto index = static_cast<std::size_t>(it - names_.begin());
                if (seen_[index]) return refuse(duplicate_field(k));
                seen_[index] = true;
            }
        }
        key_ = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        return refuse(parse_error_text(e));
    }

    bool refused() const { return refused_; }
    const Error& error() const { return error_; }
    Json take() { return std::move(root_); }

private:
    // With nothing open, the value becomes the root. Otherwise it joins the innermost open
    // container: appended to an array, or stored under key_ in an object. The returned address
    // lets open() push a new container onto stack_.
    Json* add(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.get_ref<Json::array_t&>().push_back(std::move(v));
            return &parent.get_ref<Json::array_t&>().back();
        }
        // A repeated key: the last one wins.
        Json& slot = parent.get_ref<Json::object_t&>()[key_];
        slot = std::move(v);
        return &slot;
    }

    // The check runs before adding, so stack_.size() counts containers already open. The outermost
    // opens at size 0, the 127th at 126, and the 128th sees 127 and is refused, matching depth().
    bool open(Json container) {
        if (static_cast<int>(stack_.size()) >= kMaxDepth) {
            return refuse(too_deep(), ErrorKind::too_deep);
        }
        stack_.push_back(add(std::move(container)));
        return true;
    }

    // This relies on each end event pairing with an earlier start; no emptiness check is made.
    bool close() {
        stack_.pop_back();
        return true;
    }

    // Only the first refusal's message and kind are kept. Returning false makes sax_parse stop.
    bool refuse(std::string message, ErrorKind kind = ErrorKind::other) {
        if (!refused_) error_ = fail(std::move(message), kind);
        refused_ = true;
        return false;
    }

    std::span<const std::string_view> names_;
    std::vector<bool> seen_;
    Json root_;
    // Only the open containers, each the last child of the one before it, so no pointer here is
    // invalidated by the insertions that follow.
    std::vector<Json*> stack_;
    std::string key_;
    Error error_;
    bool refused_ = false;
};

// Reads with the Builder's rules but keeps nothing except the top-level object's scalar members
// named in `keep`: checking a large text this way costs a fraction of building it.
class Checker {
public:
    // keep_ views the caller's names, which must outlive the Checker.
    explicit Checker(std::span<const std::string_view> keep) : keep_(keep) {}

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(Json(v)); }
    // Strings that are not kept are never copied; a kept one is moved into place.
    bool string(Json::string_t& v) {
        return keeping() ? scalar(Json(std::move(v))) : true;
    }
    bool binary(Json::binary_t&) { return refuse("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Every top-level key clears the previous name, so a kept value can only follow its own key.
    bool key(Json::string_t& k) {
        if (depth_ == 1) {
            kept_key_.reset();
            if (std::find(keep_.begin(), keep_.end(), std::string_view(k)) != keep_.end()) {
                kept_key_ = std::move(k);
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        return refuse(parse_error_text(e));
    }

    bool refused() const { return refused_; }
    const Error& error() const { return error_; }
    Json take() { return std::move(kept_); }

private:
    bool keeping() const { return depth_ == 1 && top_is_object_ && kept_key_.has_value(); }

    bool scalar(Json v) {
        if (keeping()) kept_[*kept_key_] = std::move(v);  // a repeated key: the last one wins
        return true;
    }

    // depth_ 0 records whether the top level is an object. A member that is itself a container
    // loses its name here, so containers are never kept.
    bool open(bool object) {
        if (depth_ >= kMaxDepth) return refuse(too_deep(), ErrorKind::too_deep);
        if (depth_ == 0) top_is_object_ = object;
        if (depth_ == 1) kept_key_.reset();
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    bool refuse(std::string message, ErrorKind kind = ErrorKind::other) {
        if (!refused_) error_ = fail(std::move(message), kind);
        refused_ = true;
        return false;
    }

    std::span<const std::string_view> keep_;
    int depth_ = 0;
    bool top_is_object_ = false;
    std::optional<std::string> kept_key_;
    // take() answers {} when nothing matched or the top level was not an object.
    Json kept_ = Json::object();
    Error error_;
    bool refused_ = false;
};

// strict=true makes anything after the value an error. ignore_comments=false makes comments errors
// too.
template <class Reader>
Result<Json> parse_with(std::string_view text, Reader& builder) {
    // nlohmann skips a leading byte-order mark; a file that starts with one is not JSON to us.
    if (text.starts_with("\xEF\xBB\xBF")) return fail("a byte-order mark is not allowed");
    try {
        bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                  nlohmann::detail::input_format_t::json, /*strict=*/true,
                                  /*ignore_comments=*/false);
        if (!ok) {
            // A false result without a handler refusal gets a generic message.
            return builder.refused() ? builder.error() : fail("unreadable JSON");
        }
        return builder.take();
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

void write_string(const std::string& text, std::string& out) {
    // The compact dump of a one-string Json supplies quotes and escapes. Passing false keeps
    // non-ASCII as UTF-8, and replace turns invalid UTF-8 into U+FFFD instead of throwing.
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// nlohmann writes the shortest digits that read back the same, but an exponent as "e+21" or
// "e-07"; the plain "e21" and "e-7" are the more common form.
void write_float(double v, std::string& out) {
    // The exponent's sign and leading zeros are stripped while keeping at least one digit. "1e+21"
    // becomes "1e21", and "1e-07" becomes "1e-7".
    std::string text = Json(v).dump();
    auto e = text.find('e');
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e);
        std::string_view exponent = std::string_view(text).substr(e + 1);
        bool negative = false;
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
            negative = exponent.front() == '-';
            exponent.remove_prefix(1);
        }
        while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
        text = mantissa + "e" + (negative ? "-" : "") + std::string(exponent);
    }
    out += text;
}

// Integers use std::to_string; floats and strings go through the helpers above, so no output
// depends on nlohmann's scalar formatting.
void write_value(const Json& v, std::string& out) {
    switch (v.type()) {
        case value_t::boolean:
            out += v.get_ref<const Json::boolean_t&>() ? "true" : "false";
            break;
        case value_t::number_integer:
            out += std::to_string(v.get_ref<const Json::number_integer_t&>());
            break;
        case value_t::number_unsigned:
            out += std::to_string(v.get_ref<const Json::number_unsigned_t&>());
            break;
        case value_t::number_float:
            write_float(v.get_ref<const Json::number_float_t&>(), out);
            break;
        case value_t::string:
            write_string(v.get_ref<const Json::string_t&>(), out);
            break;
        case value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& element : v.get_ref<const Json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                write_value(element, out);
            }
            out += ']';
            break;
        }
        case value_t::object: {
            // object_t is a std::map<std::string, …>: its order is already byte order.
            out += '{';
            bool first = true;
            for (const auto& [key, element] : v.get_ref<const Json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                write_string(key, out);
                out += ':';
                write_value(element, out);
            }
            out += '}';
            break;
        }
        // Kinds with no JSON text are written as null.
        case value_t::null:
        case value_t::binary:
        case value_t::discarded:
            out += "null";
            break;
    }
}

// Fields starts as names.size() empty slots. For an object, each name is looked up and unknown
// keys are ignored. For an array, names {a,b,c} with [1,2] give {1,2,empty}, while [1,2,3,4] gives
// "invalid length 4, expected fewer elements in array".
Result<Fields> fields_of(const Json& value, std::span<const std::string_view> names,
                         std::string_view expected) {
    Fields fields(names.size());
    if (value.is_object()) {
        const auto& object = value.get_ref<const Json::object_t&>();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (auto it = object.find(std::string(names[i])); it != object.end()) {
                fields[i] = it->second;
            }
        }
        return fields;
    }
    if (value.is_array()) {
        const auto& array = value.get_ref<const Json::array_t&>();
        if (array.size() > names.size()) {
            return fail(invalid_length(array.size(), "fewer elements in array"));
        }
        for (std::size_t i = 0; i < array.size(); ++i) fields[i] = array[i];
        return fields;
    }
    return fail(invalid_type(value, expected));
}

constexpr std::string_view kUnsigned = "an unsigned 64-bit integer";

}  // namespace

// No record names are given, so a duplicate key anywhere simply replaces the earlier one.
Result<Json> parse(std::string_view text) {
    Builder builder;
    return parse_with(text, builder);
}

Result<Json> check(std::string_view text, std::span<const std::string_view> keep) {
    Checker checker(keep);
    return parse_with(text, checker);
}

// Passing names to Builder turns on the top-level duplicate check; a parse failure is handed on
// unchanged.
Result<Fields> read_record(std::string_view text, std::span<const std::string_view> names,
                           std::string_view expected) {
    Builder builder(names);
    auto value = parse_with(text, builder);
    if (!value) return value.failure();
    return fields_of(*value, names, expected);
}

Result<Fields> read_record(const Json& value, std::span<const std::string_view> names,
                           std::string_view expected) {
    // A value built elsewhere never passed the reader's depth limit, so it is checked here.
    if (depth(value) > kMaxDepth) {
        return fail(too_deep(), ErrorKind::too_deep);
    }
    // Copying Json values into Fields can throw on allocation, which becomes an Error.
    try {
        return fields_of(value, names, expected);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

Result<std::string> as_text(const Json& value) {
    if (!value.is_string()) return fail(invalid_type(value, "a string"));
    return value.get_ref<const Json::string_t&>();
}

// Null gives an empty optional. Any other non-string gets as_text's "expected a string" refusal.
Result<std::optional<std::string>> as_text_or_null(const Json& value) {
    if (value.is_null()) return std::optional<std::string>();
    auto text = as_text(value);
    if (!text) return text.failure();
    return std::optional<std::string>(std::move(text).value());
}

Result<bool> as_bool(const Json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
    return value.get_ref<const Json::boolean_t&>();
}

// A float is refused as a wrong type: 1.5 gives "invalid type: floating point `1.5`, expected an
// unsigned 64-bit integer".
Result<std::uint64_t> as_unsigned(const Json& value) {
    if (value.is_number_unsigned()) return value.get_ref<const Json::number_unsigned_t&>();
    if (value.is_number_integer()) {
        // Only negative numbers (and -0) are held as signed integers by the parser.
        return fail("invalid value: " + describe(value) + ", expected " + std::string(kUnsigned));
    }
    return fail(invalid_type(value, kUnsigned));
}

Result<std::optional<std::uint64_t>> as_unsigned_or_null(const Json& value) {
    if (value.is_null()) return std::optional<std::uint64_t>();
    auto number = as_unsigned(value);
    if (!number) return number.failure();
    return std::optional<std::uint64_t>(*number);
}

// Scalars other than strings fall out of the switch: write_value adds their text and the closing
// backtick follows. Strings and containers return early.
std::string describe(const Json& found) {
    std::string out;
    switch (found.type()) {
        case value_t::null:
        case value_t::discarded:
            return "null";
        case value_t::boolean:
            out = "boolean `";
            break;
        case value_t::number_integer:
        case value_t::number_unsigned:
            out = "integer `";
            break;
        case value_t::number_float:
            out = "floating point `";
            break;
        case value_t::string:
            out = "string ";
            write_string(found.get_ref<const Json::string_t&>(), out);
            return out;
        case value_t::array:
            return "array";
        case value_t::object:
            return "object";
        case value_t::binary:
            return "binary data";
    }
    write_value(found, out);
    return out + "`";
}

std::string invalid_type(const Json& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) {
    return "missing field `" + std::string(name) + "`";
}

std::string duplicate_field(std::string_view name) {
    return "duplicate field `" + std::string(name) + "`";
}

std::string too_deep() { return "nesting deeper than " + std::to_string(kMaxDepth) + " levels"; }

// A scalar adds nothing and each container adds one over its deepest child, so [[1],{}] has depth
// 2. The recursion goes as deep as the value.
int depth(const Json& value) {
    int deepest = 0;
    if (value.is_array()) {
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            deepest = std::max(deepest, depth(element));
        }
        return deepest + 1;
    }
    if (value.is_object()) {
        for (const auto& [key, element] : value.get_ref<const Json::object_t&>()) {
            deepest = std::max(deepest, depth(element));
        }
        return deepest + 1;
    }
    return 0;
}

std::string dump(const Json& value) {
    std::string out;
    write_value(value, out);
    return out;
}

// Fields are written in the order given, not sorted as dump() sorts object keys, and a repeated
// name is written twice. {{"b",1},{"a",true}} gives {"b":1,"a":true}.
std::string write_record(std::span<const Field> fields) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (!first) out += ',';
        first = false;
        write_string(std::string(name), out);
        out += ':';
        write_value(value, out);
    }
    out += '}';
    return out;
}

std::string write_record(std::initializer_list<Field> fields) {
    return write_record(std::span<const Field>(fields.begin(), fields.size()));
}

}  // namespace orvane::json
