// The URL parser on any input, alone and against a base (the first line, when there are two),
// and the form decoder. A URL's serialisation parses back to itself.
#include "tests/fuzz/fuzz_input.h"
#include "url/url.h"

using kelvaro::url::Url;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kelvaro::fuzz::as_text(data, size);
  const auto [first, rest] = kelvaro::fuzz::split_line(text);
  const auto base = Url::parse(first);
  for (const auto& url : {Url::parse(text), Url::parse(rest, base ? &*base : nullptr)}) {
    if (!url) continue;
    const auto again = Url::parse(url->href());
    kelvaro::fuzz::require(again && again->href() == url->href(),
                           "a serialisation parses to itself");
  }
  const auto pairs = kelvaro::url::form_urldecode(text);
  kelvaro::fuzz::require(kelvaro::url::form_urldecode(kelvaro::url::form_urlencode(pairs)) == pairs,
                         "encoded form pairs decode to themselves");
  return 0;
}
