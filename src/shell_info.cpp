#include "src/shell_info.h"

namespace kelvaro::shell {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_member(std::string& out, std::string_view key, std::string_view json_value) {
  if (out.size() > 1) out += ',';
  out += json_string(key);
  out += ':';
  out += json_value;
}

}  // namespace

ShellInfo make_shell_info(const Places& places, const Url& home, const Url& start) {
  return ShellInfo{
      .gateways = {std::string(PAYMENT_GATEWAYS[0]), std::string(PAYMENT_GATEWAYS[1])},
      .home = home.href(),
      .name = std::string(config::kPersianProductName),
      .root = places.root,
      .start = start.href(),
      .version = std::string(config::kVersion),
  };
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHexDigits[(c >> 4) & 0xF];
          out += kHexDigits[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string shell_info_json(const ShellInfo& info) {
  const std::string gateways =
      "[" + json_string(info.gateways[0]) + "," + json_string(info.gateways[1]) + "]";
  // Members in the byte order of their keys.
  std::string out = "{";
  append_member(out, "gateways", gateways);
  append_member(out, "home", json_string(info.home));
  append_member(out, "name", json_string(info.name));
  append_member(out, "root", json_string(info.root));
  append_member(out, "start", json_string(info.start));
  append_member(out, "version", json_string(info.version));
  out += '}';
  return out;
}

std::string replace_shell_placeholder(std::string_view page_script, std::string_view json) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = page_script.find(kShellPlaceholder); at != std::string_view::npos;
       at = page_script.find(kShellPlaceholder, from)) {
    out.append(page_script.substr(from, at - from));
    out.append(json);
    from = at + kShellPlaceholder.size();
  }
  out.append(page_script.substr(from));
  return out;
}

}  // namespace kelvaro::shell
