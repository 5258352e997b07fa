// JSON texts the shell hands to pages as script (the ShellInfo in the page script, the title
// bar's records and notes), all written by one serializer so they escape alike.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvaro::shell {

// Compact JSON, members in the value's own order. Strings get only the escapes JSON requires:
// quotation mark, backslash, the short forms of backspace, tab, line feed, form feed and
// carriage return, \u00xx for the other controls below 0x20; every other character stays as
// UTF-8. A byte that is not UTF-8 becomes U+FFFD rather than failing the whole text.
std::string script_json(const nlohmann::ordered_json& value);

// One text as a JSON string literal, by the rules above.
std::string json_string(std::string_view text);

}  // namespace kelvaro::shell
