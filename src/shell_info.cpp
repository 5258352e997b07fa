#include "src/shell_info.h"

#include "src/script_json.h"

namespace kelvaro::shell {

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

std::string shell_info_json(const ShellInfo& info) {
  // Members in the byte order of their keys.
  nlohmann::ordered_json json;
  json["gateways"] = info.gateways;
  json["home"] = info.home;
  json["name"] = info.name;
  json["root"] = info.root;
  json["start"] = info.start;
  json["version"] = info.version;
  return script_json(json);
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
