#include "framework/gtk/bridge.h"

namespace kelvaro::framework::gtk {

namespace {
// The global is defined once, read-only, and its invoke function uses no `this`, so it works
// detached. Everything it relies on is captured before the page's own scripts run.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.bridge;
  if (!channel || Object.prototype.hasOwnProperty.call(window, '__bridge__')) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const fail = Promise.reject.bind(Promise);
  const key = '@KEY@';
  const bytesOf = (value) => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  };
  const invoke = (command, args) => {
    let message;
    try {
      const bytes = bytesOf(args);
      message = bytes
        ? stringify({ k: key, c: String(command), b: Array.from(bytes) })
        : stringify({ k: key, c: String(command), a: args === undefined ? {} : args });
    } catch (error) {
      return fail(error);
    }
    return post(message).then((reply) => {
      const value = parse(reply.slice(1));
      if (reply[0] === '1') return value;
      throw value;
    });
  };
  Object.defineProperty(window, '__bridge__', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}  // namespace

std::string bridge_script(std::string_view key) {
  std::string script(kScript);
  const auto at = script.find("@KEY@");
  script.replace(at, 5, key);
  return script;
}

std::optional<BridgeCall> parse_bridge_call(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  auto command = message.find("c");
  if (command == message.end() || !command->is_string()) return std::nullopt;

  BridgeCall call;
  call.command = command->get<std::string>();
  if (auto key = message.find("k"); key != message.end() && key->is_string()) {
    call.key = key->get<std::string>();
  }
  if (auto bytes = message.find("b"); bytes != message.end()) {
    if (!bytes->is_array()) return std::nullopt;
    RawBytes raw;
    raw.reserve(bytes->size());
    for (const auto& byte : *bytes) {
      if (!byte.is_number_unsigned() || byte.get<unsigned>() > 255) return std::nullopt;
      raw.push_back(static_cast<std::uint8_t>(byte.get<unsigned>()));
    }
    call.payload = std::move(raw);
  } else if (auto args = message.find("a"); args != message.end()) {
    call.payload = std::move(*args);
  } else {
    call.payload = nlohmann::json::object();
  }
  return call;
}

std::string encode_reply(const Reply& reply) {
  std::string text;
  text.reserve(reply.json.size() + 1);
  text += reply.kind == Reply::Kind::Resolved ? '1' : '0';
  text += reply.json;
  return text;
}

}  // namespace kelvaro::framework::gtk
