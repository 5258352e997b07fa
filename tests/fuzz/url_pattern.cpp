// URL patterns: the first line is compiled, the rest, when it is a URL, is matched against it.
#include "tests/fuzz/fuzz_input.h"
#include "url/pattern.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [pattern, address] = kelvaro::fuzz::split_line(kelvaro::fuzz::as_text(data, size));
  const auto compiled = kelvaro::url::UrlPattern::compile(pattern);
  if (!compiled.ok()) return 0;
  if (const auto url = kelvaro::url::Url::parse(address)) compiled.pattern().match(*url);
  return 0;
}
