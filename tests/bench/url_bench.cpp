// URL parse plus serialisation cost, in time per URL (one URL per iteration).
//   build/default/tests/bench/url_bench
// The WPT mix reads the repository's tests/data/wpt-url/urltestdata.json.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "url/pattern.h"
#include "url/url.h"

namespace {

using kelvaro::url::Url;

// Addresses of the kind the shell handles all day.
const std::vector<std::string>& platform_addresses() {
  static const std::vector<std::string> addresses = {
      "https://acme.kelvaro.com/panel/listings?page=2#top",
      "http://localhost:3000/e/acme/panel",
      "https://kelvaro.com/login/app",
      "https://acme.kelvaro.com/panel",
      "https://kelvaro.com/e/acme/panel",
      "https://agency-example.ir/panel",
      "http://app.localhost/index.html?to=https%3A%2F%2Facme.kelvaro.com%2Fpanel",
      "https://acme.kelvaro.com/panel/listings/1234/edit?tab=photos&sort=new",
      "https://kelvaro.com/internal/health",
      "https://pay.gateway.example/checkout?session=abcdef0123456789",
  };
  return addresses;
}

struct Case {
  std::string input;
  std::optional<Url> base;
};

// Every entry of urltestdata.json whose base parses (or that has none).
const std::vector<Case>& wpt_cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> out;
    std::ifstream file(KELVARO_URL_TEST_DATA "/urltestdata.json");
    const auto data = nlohmann::json::parse(file, nullptr, false);
    if (!data.is_array()) return out;
    for (const auto& entry : data) {
      if (!entry.is_object()) continue;
      Case item{entry["input"].get<std::string>(), std::nullopt};
      if (entry["base"].is_string()) {
        item.base = Url::parse(entry["base"].get<std::string>());
        if (!item.base) continue;
      }
      out.push_back(std::move(item));
    }
    return out;
  }();
  return cases;
}

void BM_ParseSerialise_PlatformAddresses(benchmark::State& state) {
  const auto& addresses = platform_addresses();
  std::size_t i = 0;
  for (auto _ : state) {
    auto url = Url::parse(addresses[i]);
    benchmark::DoNotOptimize(url->href().data());
    if (++i == addresses.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSerialise_PlatformAddresses);

void BM_ParseSerialise_WptMix(benchmark::State& state) {
  const auto& cases = wpt_cases();
  if (cases.empty()) {
    state.SkipWithError("urltestdata.json not found");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const Case& item = cases[i];
    auto url = Url::parse(item.input, item.base ? &*item.base : nullptr);
    if (url) benchmark::DoNotOptimize(url->href().data());
    if (++i == cases.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSerialise_WptMix);

void BM_ParseRelative_AgainstPlatformBase(benchmark::State& state) {
  const auto base = Url::parse("https://acme.kelvaro.com/panel/listings?page=2#top");
  const std::string inputs[] = {"../login/app", "?page=3", "/e/acme/panel", "#bottom",
                                "//kelvaro.com/x"};
  std::size_t i = 0;
  for (auto _ : state) {
    auto url = Url::parse(inputs[i], &*base);
    benchmark::DoNotOptimize(url->href().data());
    if (++i == std::size(inputs)) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseRelative_AgainstPlatformBase);

void BM_PatternMatch_Subdomains(benchmark::State& state) {
  const auto compiled = kelvaro::url::UrlPattern::compile("https://*.kelvaro.com/*");
  const auto url = Url::parse("https://acme.kelvaro.com/panel/listings?page=2#top");
  for (auto _ : state) {
    benchmark::DoNotOptimize(compiled.pattern().match(*url));
  }
}
BENCHMARK(BM_PatternMatch_Subdomains);

}  // namespace
