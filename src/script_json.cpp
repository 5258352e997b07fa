#include "src/script_json.h"

namespace kelvaro::shell {

std::string script_json(const nlohmann::ordered_json& value) {
  constexpr int kCompact = -1;
  constexpr bool kKeepUtf8 = false;
  return value.dump(kCompact, ' ', kKeepUtf8, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_string(std::string_view text) { return script_json(std::string(text)); }

}  // namespace kelvaro::shell
