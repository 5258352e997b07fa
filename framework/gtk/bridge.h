// The page bridge: the script that gives the top-level document its global, and the messages it
// sends back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/invoke.h"

namespace kelvaro::framework::gtk {

// The name of the script-message channel the bridge posts to.
inline constexpr const char* kBridgeChannel = "bridge";

// The script injected at document start into the top-level document only. It carries the
// per-run key; frames never see it, so their messages arrive without it.
std::string bridge_script(std::string_view key);

// One call as the page sent it. The key is empty when the sender did not know it; the document is
// the address the calling document was created with.
struct BridgeCall {
  std::string key;
  std::string document;
  std::string command;
  Payload payload;
};
// None when the text is no message of the bridge's shape.
std::optional<BridgeCall> parse_bridge_call(std::string_view text);

// The text handed back to the page: "1" and the JSON value to resolve with, or "0" and the
// JSON value to reject with.
std::string encode_reply(const Reply& reply);

}  // namespace kelvaro::framework::gtk
