// Conformance driver: one JSON object {"input": ..., "base": ...} per line on standard input,
// one compact JSON line per input on standard output, with the URL API getters or
// {"failure": true}. A line that is not such an object gives {"error": "..."}.
#include <iostream>
#include <optional>
#include <string>

#include "url/url.h"
#include "wpt_data.h"

using kelvaro::url::Url;
using nlohmann::json;

namespace {

// Keys in the order of the URL API's getters.
nlohmann::ordered_json describe(const Url& url) {
  return nlohmann::ordered_json{{"href", url.href()},          {"protocol", url.protocol()},
                                {"username", url.username()},  {"password", url.password()},
                                {"host", url.host_and_port()}, {"hostname", url.hostname()},
                                {"port", url.port_text()},     {"pathname", url.pathname()},
                                {"search", url.search()},      {"hash", url.hash()}};
}

nlohmann::ordered_json probe(const std::string& line) {
  using out = nlohmann::ordered_json;
  json request;
  try {
    request = kelvaro::url::testing::parse_json(line);
  } catch (const json::exception& error) {
    return out{{"error", std::string("not JSON: ") + error.what()}};
  }
  if (!request.is_object() || !request.contains("input") || !request["input"].is_string()) {
    return out{{"error", "expected an object with a string \"input\""}};
  }
  std::optional<Url> base;
  if (request.contains("base") && !request["base"].is_null()) {
    if (!request["base"].is_string()) return out{{"error", "\"base\" must be a string"}};
    base = Url::parse(request["base"].get<std::string>());
    if (!base) return out{{"failure", true}};
  }
  const auto url = Url::parse(request["input"].get<std::string>(), base ? &*base : nullptr);
  if (!url) return out{{"failure", true}};
  return describe(*url);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::cout << probe(line).dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  }
  return 0;
}
