// The readers of command arguments on what a page may send: JSON (when the input parses as it)
// or raw bytes. A reader either gives a value or refuses; it never does anything else.
#include <nlohmann/json.hpp>

#include "framework/invoke.h"
#include "tests/fuzz/fuzz_input.h"

namespace fw = kelvaro::framework;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto json = nlohmann::json::parse(kelvaro::fuzz::as_text(data, size), nullptr, false);
  const fw::Payload payload = json.is_discarded() ? fw::Payload(fw::RawBytes(data, data + size))
                                                  : fw::Payload(std::move(json));
  for (const char* key : {"dark", "unread", "address", ""}) {
    (void)fw::bool_argument(payload, key, "page_state");
    (void)fw::optional_u32_argument(payload, key, "page_state");
    (void)fw::string_argument(payload, key, "choose_main_agency");
  }
  return 0;
}
