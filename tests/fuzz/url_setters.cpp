// The URL setters: the first byte picks one, the first line is the URL (a full one when it does
// not parse), the rest is the value. Whatever a setter leaves is a URL that parses to itself.
#include <array>

#include "tests/fuzz/fuzz_input.h"
#include "url/url.h"

using kelvaro::url::SetResult;
using kelvaro::url::Url;

namespace {

using Setter = SetResult (Url::*)(std::string_view);
constexpr std::array<Setter, 10> kSetters = {
    &Url::set_href,     &Url::set_protocol, &Url::set_username, &Url::set_password, &Url::set_host,
    &Url::set_hostname, &Url::set_port,     &Url::set_pathname, &Url::set_search,   &Url::set_hash,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Setter setter = kSetters[data[0] % kSetters.size()];
  const auto [address,
              value] = kelvaro::fuzz::split_line(kelvaro::fuzz::as_text(data + 1, size - 1));
  auto url = Url::parse(address);
  if (!url) url = Url::parse("https://user:secret@acme.kelvaro.com:8080/panel/a?q=1#top");
  (*url.*setter)(value);
  const auto again = Url::parse(url->href());
  kelvaro::fuzz::require(again && again->href() == url->href(), "a set URL parses to itself");
  return 0;
}
