/*
 * Builds the page-side bridge script by putting the run's key into a fixed script, parses the JSON
 * messages that script posts, and encodes the replies it reads. A message has c for the command, k
 * for the key, u for the document address, and either b (a list of bytes) or a (JSON arguments).
 * The script checks the first character of a reply and parses the rest, which matches the "1" or
 * "0" prefix that encode_reply writes.
 */
#include "framework/gtk/bridge.h"

namespace kelvaro::framework::gtk {

namespace {
// The global is defined once, read-only, and its invoke function uses no `this`, so it works
// detached. Every built-in it calls later is taken here, before the page's own scripts run, and the
// message is an object without a prototype: a page that replaces built-ins or adds toJSON, getters
// or setters to the prototypes is never handed the key. Each message also carries the address the
// document was created with, so a call is always matched with the document that made it.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.bridge;
  if (!channel || Object.prototype.hasOwnProperty.call(window, '__bridge__')) return;
  const apply = Reflect.apply;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;
  const then = Promise.prototype.then;
  const fail = Promise.reject.bind(Promise);
  const slice = String.prototype.slice;
  const setPrototypeOf = Object.setPrototypeOf;
  const withoutPrototype = (value) => setPrototypeOf(value, null);
  const isView = ArrayBuffer.isView;
  const Bytes = Uint8Array;
  const getter = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;
  const bufferLength = getter(ArrayBuffer.prototype, 'byteLength');
  const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
  const region = (proto) => ({
    __proto__: null, buffer: getter(proto, 'buffer'), offset: getter(proto, 'byteOffset'), length: getter(proto, 'byteLength'),
  });
  const typedRegion = region(typedArray);
  const dataRegion = region(DataView.prototype);
  const bytesLength = getter(typedArray, 'length');
  const key = '@KEY@';
  const documentAddress = location.href;
  const holds = (read, value) => { try { apply(read, value, []); return true; } catch (error) { return false; } };
  const bytesOf = (value) => {
    if (holds(bufferLength, value)) return new Bytes(value);
    if (!isView(value)) return null;
    const view = holds(typedRegion.buffer, value) ? typedRegion : dataRegion;
    return new Bytes(apply(view.buffer, value, []), apply(view.offset, value, []), apply(view.length, value, []));
  };
  const listOf = (bytes) => {
    const list = withoutPrototype([]);
    const count = apply(bytesLength, bytes, []);
    for (let i = 0; i < count; i++) list[i] = bytes[i];
    return list;
  };
  const invoke = (command, args) => {
    let message;
    try {
      const bytes = bytesOf(args);
      message = { __proto__: null, k: key, u: documentAddress, c: toText(command) };
      if (bytes) {
        message.b = listOf(bytes);
      } else {
        message.a = args === undefined ? { __proto__: null } : args;
      }
      message = stringify(message);
    } catch (error) {
      return fail(error);
    }
    // The reply carries nothing secret; what it is read with was taken above all the same.
    return apply(then, post(message), [(reply) => {
      const value = parse(apply(slice, reply, [1]));
      if (reply[0] === '1') return value;
      throw value;
    }]);
  };
  Object.defineProperty(window, '__bridge__', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}  // namespace

// Replaces the first "@KEY@", which in kScript is the quoted key literal; 5 is the placeholder's
// length. The key is put in exactly as given.
std::string bridge_script(std::string_view key) {
  std::string script(kScript);
  const auto at = script.find("@KEY@");
  script.replace(at, 5, key);
  return script;
}

std::optional<BridgeCall> parse_bridge_call(std::string_view text) {
  // With exceptions off, text that is not JSON yields a discarded value, which fails the object
  // check, so bad input gives none instead of throwing.
  auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  auto command = message.find("c");
  if (command == message.end() || !command->is_string()) return std::nullopt;

  BridgeCall call;
  call.command = command->get<std::string>();
  // A missing or non-string k or u leaves that field empty instead of failing the parse, and the
  // caller decides whether such a call may pass.
  if (auto key = message.find("k"); key != message.end() && key->is_string()) {
    call.key = key->get<std::string>();
  }
  if (auto document = message.find("u"); document != message.end() && document->is_string()) {
    call.document = document->get<std::string>();
  }
  // When both are present, b wins over a. Every element must be an unsigned integer up to 255: [0,
  // 255] is accepted, while any of 256, -1 or 1.5 rejects the whole message.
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
    // Any JSON value is taken as it stands, including an explicit null.
    call.payload = std::move(*args);
  } else {
    // No payload at all becomes an empty object, the same thing the script sends when it is called
    // without arguments.
    call.payload = nlohmann::json::object();
  }
  return call;
}

std::string encode_reply(const Reply& reply) {
  std::string text;
  // One extra byte for the prefix character.
  text.reserve(reply.json.size() + 1);
  // A resolved "null" becomes "1null"; the script drops the first character and parses "null".
  text += reply.kind == Reply::Kind::Resolved ? '1' : '0';
  text += reply.json;
  return text;
}

}  // namespace kelvaro::framework::gtk
