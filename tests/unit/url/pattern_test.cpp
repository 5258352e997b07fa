// The capability URL patterns: what the four forms admit by the URL Pattern Standard, and that
// everything else is refused at compile time.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "url/pattern.h"
#include "wpt_data.h"

namespace kelvaro::url {
namespace {

using nlohmann::json;

// Parses the address first, so an address that fails to parse records a test failure instead of
// dereferencing an empty result. Returning DoesNotMatch lets the table loop go on, while the added
// failure still fails the test.
Match match(const UrlPattern& pattern, std::string_view address) {
  const auto url = Url::parse(address);
  if (!url) {
    ADD_FAILURE() << "does not parse: " << address;
    return Match::DoesNotMatch;
  }
  return pattern.match(*url);
}

// One table row: the pattern text, the address to parse, and the Match the compiled pattern must
// give for that address.
struct MatchCase {
  const char* pattern;
  const char* url;
  Match expected;
};

TEST(UrlPatternMatch, FollowsTheStandardsReadingOfTheFourForms) {
  constexpr auto yes = Match::Matches;
  constexpr auto no = Match::DoesNotMatch;
  // Each group pairs admitted addresses with near misses that differ in one part, such as scheme,
  // port, a suffix after the host or a missing label, so a pattern that admits too much fails a
  // row.
  const MatchCase cases[] = {
      // The host itself, any path, query and fragment, with credentials too.
      {"https://kelvaro.com/*", "https://kelvaro.com", yes},
      {"https://kelvaro.com/*", "https://user:pw@kelvaro.com/login/app?to=x#top", yes},
      {"https://kelvaro.com/*", "https://KELVARO.com:443/", yes},  // default port is empty
      {"https://kelvaro.com/*", "https://kelvaro.com:8443/", no},  // "" port pattern
      {"https://kelvaro.com/*", "http://kelvaro.com/", no},
      {"https://kelvaro.com/*", "https://acme.kelvaro.com/", no},
      {"https://kelvaro.com/*", "https://kelvaro.com.evil.example/", no},
      {"https://kelvaro.com/*", "wss://kelvaro.com/", no},
      // "*." is "(.*)" then ".kelvaro.com": any prefix, even an empty label, never the host.
      {"https://*.kelvaro.com/*", "https://acme.kelvaro.com/panel/listings?page=2#top", yes},
      {"https://*.kelvaro.com/*", "https://a.b.kelvaro.com/", yes},
      {"https://*.kelvaro.com/*", "https://.kelvaro.com/", yes},
      {"https://*.kelvaro.com/*", "https://kelvaro.com/", no},
      {"https://*.kelvaro.com/*", "https://evilkelvaro.com/", no},
      {"https://*.kelvaro.com/*", "https://acme.kelvaro.com:444/", no},
      {"https://*.kelvaro.com/*", "http://acme.kelvaro.com/", no},
      {"https://*.kelvaro.com/*", "https://acme.kelvaro.com.evil.example/", no},
      // localhost on any port, the empty (default) port included.
      {"http://localhost:*/*", "http://localhost:3000/e/acme/panel", yes},
      {"http://localhost:*/*", "http://localhost/", yes},
      {"http://localhost:*/*", "http://localhost:80/?q#h", yes},
      {"http://localhost:*/*", "https://localhost/", no},
      {"http://localhost:*/*", "http://app.localhost:3000/", no},
      {"http://localhost:*/*", "http://localhost.evil.example/", no},
      {"http://localhost:*/*", "http://127.0.0.1:3000/", no},
      {"http://*.localhost:*/*", "http://acme.localhost:3000/panel", yes},
      {"http://*.localhost:*/*", "http://a.b.localhost/", yes},
      {"http://*.localhost:*/*", "http://localhost:3000/", no},
      {"http://*.localhost:*/*", "http://acme.localhost.evil.example/", no},
  };
  // ASSERT ends the test at the first pattern that fails to compile, because that row's match
  // check would be meaningless; a wrong match only records a failure and the loop goes on.
  for (const auto& [text, url, expected] : cases) {
    const PatternResult compiled = UrlPattern::compile(text);
    ASSERT_TRUE(compiled.ok()) << text << ": " << compiled.error();
    EXPECT_EQ(match(compiled.pattern(), url), expected) << text << " against " << url;
  }
}

TEST(UrlPatternCompile, RefusesEverythingOutsideTheFourForms) {
  // Each refused text changes one part of an admitted form: another path, a query or fragment, an
  // explicit or wildcard port on https, a wildcard that is not a whole leading label, group or
  // named-part syntax, credentials, a non-ASCII or IP host, http outside localhost, or no scheme.
  const char* const refused[] = {
      "",
      "https://kelvaro.com",
      "https://kelvaro.com/",
      "https://kelvaro.com/panel/*",
      "https://kelvaro.com/*?*",
      "https://kelvaro.com/*#*",
      "https://kelvaro.com/**",
      "https://kelvaro.com:443/*",
      "https://kelvaro.com:*/*",
      "https://*.kelvaro.com:*/*",
      "https://*/*",
      "https://*kelvaro.com/*",
      "https://**.kelvaro.com/*",
      "https://a.*.kelvaro.com/*",
      "https://:sub.kelvaro.com/*",
      "https://(a|b).kelvaro.com/*",
      "https://{a.}?kelvaro.com/*",
      "https://user@kelvaro.com/*",
      "https://kelvaro..com/*",
      "https://.kelvaro.com/*",
      "https://b\u00FCcher.de/*",
      "https://127.0.0.1/*",
      "https://0x7f.1/*",
      "https://[::1]/*",
      "http://kelvaro.com/*",
      "http://kelvaro.com:*/*",
      "http://localhost/*",
      "http://localhost:3000/*",
      "http{s}?://kelvaro.com/*",
      "*://kelvaro.com/*",
      "ftp://kelvaro.com/*",
      "/panel/*",
  };
  for (const char* text : refused) {
    const PatternResult compiled = UrlPattern::compile(text);
    EXPECT_FALSE(compiled.ok()) << text;
  }
  // Pins the full message text, which names the four supported forms, so any change to its wording
  // must be made here as well.
  EXPECT_EQ(UrlPattern::compile("https://kelvaro.com/panel/*").error(),
            "unsupported URL pattern \"https://kelvaro.com/panel/*\": the path must be \"/*\" "
            "and end the pattern; supported forms are https://HOST/*, https://*.HOST/*, "
            "http://localhost:*/* and http://*.localhost:*/* (HOST an ASCII domain)");
}

// Every string pattern of the WPT data compiles exactly when it is one of the four forms (and
// given alone, without base URL or options); those that compile match the data's inputs as
// the data expects. Dictionary patterns have no string form and cannot be given.
TEST(WptUrlPattern, OnlyTheSupportedFormsCompileAndThoseMatchAsExpected) {
  const std::regex supported(
      R"(https://(\*\.)?[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*/\*|http://(\*\.)?localhost:\*/\*)");
  const json data = testing::load_wpt("urlpatterntestdata.json");
  int string_patterns = 0;
  int compiled_patterns = 0;
  int matched_inputs = 0;
  for (const json& entry : data) {
    const json& pattern = entry["pattern"];
    // Skips entries with no pattern, or whose first element is a dictionary rather than a string;
    // only string patterns can be compiled.
    if (pattern.empty() || !pattern[0].is_string()) continue;
    ++string_patterns;
    const std::string text = pattern[0];
    // Dumps with the replace handler, so a pattern holding invalid UTF-8 still gives a trace label
    // instead of throwing.
    SCOPED_TRACE("pattern " + pattern.dump(-1, ' ', false, json::error_handler_t::replace));
    // A second array element, a base URL or options, puts the entry outside the subset even when
    // the string itself matches the expression.
    const bool in_subset = pattern.size() == 1 && std::regex_match(text, supported);
    const PatternResult compiled = UrlPattern::compile(text);
    EXPECT_EQ(compiled.ok(), in_subset);
    if (entry["expected_obj"] == "error") {
      EXPECT_FALSE(compiled.ok());
    }
    if (!compiled.ok() || !in_subset) continue;
    ++compiled_patterns;
    // For compiled entries, any other key would carry an expectation this loop does not check, so
    // it is reported rather than ignored.
    for (const auto& [key, value] : entry.items()) {
      if (key != "pattern" && key != "inputs" && key != "expected_obj" && key != "expected_match" &&
          key != "exactly_empty_components") {
        ADD_FAILURE() << "unhandled key " << key;
      }
    }
    const json& inputs = entry["inputs"];
    ASSERT_TRUE(inputs.size() == 1 && inputs[0].is_string());
    // Only whether expected_match is null matters: null means no match, and any other value means
    // a match.
    const Match expected = entry["expected_match"].is_null() ? Match::DoesNotMatch : Match::Matches;
    EXPECT_EQ(match(compiled.pattern(), inputs[0].get<std::string>()), expected);
    ++matched_inputs;
  }
  // The three counts tie the test to this copy of the data. An update that adds string patterns,
  // or brings more of them into the subset, changes a count and fails here.
  EXPECT_EQ(string_patterns, 69);
  EXPECT_EQ(compiled_patterns, 5);
  EXPECT_EQ(matched_inputs, 5);
}

}  // namespace
}  // namespace kelvaro::url
