#include "shell/invoke.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <sodium.h>

namespace orvane::shell {

namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Captures everything it relies on before any page script runs, so a page that later replaces
// JSON, Promise.prototype.then or Function.prototype.bind cannot reach the key or the replies.
constexpr std::string_view kScriptHead = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.orvane;
  if (!handler || typeof handler.postMessage !== 'function') return;
  var key = )JS";

constexpr std::string_view kScriptTail = R"JS(;
  var send = Function.prototype.bind.call(handler.postMessage, handler);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseType = Promise;
  var then = Promise.prototype.then;
  var apply = Reflect.apply;
  var create = Object.create;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var unreadable = 'Phản hồi của ứng dụng không đọc được.';

  function settle(text, resolve, reject) {
    var envelope;
    try {
      envelope = typeof text === 'string' ? parse(text) : text;
    } catch (e) {
      reject(unreadable);
      return;
    }
    if (envelope === null || typeof envelope !== 'object') {
      reject(unreadable);
    } else if (envelope.ok === true) {
      var value;
      try {
        value = parse(envelope.value);
      } catch (e) {
        reject(unreadable);
        return;
      }
      resolve(value);
    } else if (envelope.ok === false) {
      reject(envelope.error);
    } else {
      reject(unreadable);
    }
  }

  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      // No prototype: a page's Object.prototype.toJSON never sees the key.
      var message = create(null);
      message.k = key;
      message.c = command;
      message.a = args === undefined ? {} : args;
      var reply = send(stringify(message));
      apply(then, reply, [function (text) { settle(text, resolve, reject); }, reject]);
    });
  }

  defineProperty(window, '__orvaneShell', {
    value: freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
)JS";

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) {
        std::fputs("Z85 needs a multiple of 4 bytes\n", stderr);
        std::abort();
    }
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        std::array<char, 5> digits{};
        for (std::size_t d = digits.size(); d-- > 0;) {
            digits[d] = kZ85Alphabet[value % 85];
            value /= 85;
        }
        out.append(digits.data(), digits.size());
    }
    return out;
}

std::string make_invoke_key() {
    if (sodium_init() < 0) {
        std::fputs("libsodium could not be initialised\n", stderr);
        std::abort();
    }
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string key = z85_encode(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return key;
}

std::string invoke_script(std::string_view key) {
    std::string script(kScriptHead);
    script += Json(std::string(key)).dump(-1, ' ', true);
    script += kScriptTail;
    return script;
}

Result<InvokeMessage> read_invoke_message(std::string_view text, std::string_view key) {
    const Json message = Json::parse(text.begin(), text.end(), nullptr, false);
    if (message.is_discarded() || !message.is_object()) return fail("Lời gọi không đúng dạng.");

    const auto k = message.find("k");
    if (k == message.end() || !k->is_string()) return fail("Lời gọi không mang khóa.");
    const auto& sent_key = k->get_ref<const std::string&>();
    if (sent_key.size() != key.size() ||
        sodium_memcmp(sent_key.data(), key.data(), key.size()) != 0) {
        return fail("Lời gọi mang khóa sai.");
    }

    const auto c = message.find("c");
    const auto a = message.find("a");
    if (c == message.end() || !c->is_string() || a == message.end()) {
        return fail("Lời gọi không đúng dạng.");
    }
    return InvokeMessage{c->get<std::string>(), *a};
}

std::string reply_resolved(std::string_view json_text) {
    return R"({"ok":true,"value":)" +
           Json(std::string(json_text)).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::string reply_rejected(const Json& value) {
    return R"({"ok":false,"error":)" + value.dump(-1, ' ', false, Json::error_handler_t::replace) +
           "}";
}

}  // namespace orvane::shell
