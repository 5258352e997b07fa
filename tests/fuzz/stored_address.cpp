// The text of a stored address file: at most an http or https URL comes out, and it is the one
// its own serialisation gives.
#include "src/places.h"
#include "tests/fuzz/fuzz_input.h"

using kelvaro::url::Url;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kelvaro::fuzz::as_text(data, size);
  const std::string_view trimmed = kelvaro::shell::trim_white_space(text);
  kelvaro::fuzz::require(
      trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size(),
      "trimming stays inside the text");
  const auto address = kelvaro::shell::address_from_file_text(text);
  if (!address) return 0;
  kelvaro::fuzz::require(address->scheme() == "http" || address->scheme() == "https",
                         "a stored address is http or https");
  kelvaro::fuzz::require(kelvaro::shell::address_from_file_text(address->href()) == address,
                         "a stored address reads back as itself");
  return 0;
}
