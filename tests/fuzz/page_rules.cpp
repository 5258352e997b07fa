// The bundler's page rules on any page text: a page it stores still holds its one script's text
// exactly as it was.
#include <variant>

#include "config/bundler/page_rules.h"
#include "tests/fuzz/fuzz_input.h"

namespace bundler = kelvaro::bundler;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = bundler::store_page(kelvaro::fuzz::as_text(data, size));
  if (const auto* page = std::get_if<bundler::StoredPage>(&result)) {
    kelvaro::fuzz::require(page->text.find(page->script_text) != std::string::npos,
                           "the stored page holds its script's text");
  }
  return 0;
}
