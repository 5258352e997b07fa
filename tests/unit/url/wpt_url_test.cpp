// The WPT URL data files, run the way the WPT harness runs them through the URL API.
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "url/url.h"
#include "wpt_data.h"

namespace kelvaro::url {
namespace {

using nlohmann::json;
using testing::load_wpt;

std::string show(const json& value) {
  // The replace handler lets data strings holding invalid UTF-8 dump as a trace label instead of
  // throwing.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The URL API getters by their WPT names.
std::string getter(const Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "protocol") return url.protocol();
  if (name == "username") return std::string(url.username());
  if (name == "password") return std::string(url.password());
  if (name == "host") return url.host_and_port();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port_text();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  // An unknown name fails the test and gives an empty string, which then also fails the
  // comparison.
  ADD_FAILURE() << "unknown getter " << name;
  return {};
}

// Cases listed by exact input in unicode_version_differences.json, for one data file.
std::set<std::string> unicode_version_differences(const std::string& file) {
  // Uses "." when the variable is unset. A file that cannot be opened gives empty text, and
  // parse_json throws on that.
  const char* dir = std::getenv("KELVARO_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") +
                   "/tests/unit/url/unicode_version_differences.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> inputs;
  for (const json& entry : testing::parse_json(text)) {
    // Only entries whose "file" field equals the given name are collected, so one list can serve
    // several data files.
    if (entry.is_object() && entry["file"] == file)
      inputs.insert(entry["input"].get<std::string>());
  }
  return inputs;
}

// What parsing "https://" + input + "/x" gives as the host, or none on failure: the way the
// WPT IDNA data files are run through the URL parser.
std::optional<std::string> host_through_parse(const std::string& input) {
  const auto url = Url::parse("https://" + input + "/x");
  if (!url) return std::nullopt;
  // Together these confirm the whole input ended up in the host: a port, path or other part taken
  // from the input would show in pathname, host or href.
  EXPECT_EQ(url->pathname(), "/x");
  EXPECT_EQ(url->hostname(), url->host_and_port());
  EXPECT_EQ(url->href(), "https://" + url->hostname() + "/x");
  return url->hostname();
}

std::optional<std::string> expected_output(const json& entry) {
  if (entry["output"].is_null()) return std::nullopt;
  return entry["output"].get<std::string>();
}

const char* const getters[] = {"href",     "protocol", "username", "password", "host",
                               "hostname", "port",     "pathname", "search",   "hash"};

// These inputs expect failure in urltestdata.json, which predates the rule that domain to ASCII
// never fails an all-ASCII domain, even with a label that starts with "xn--" and is not valid
// Punycode (https://url.spec.whatwg.org/#concept-domain-to-ascii). Under that rule they parse.
const std::set<std::string> superseded_url_inputs = {
    "http://a.b.c.xn--pokxncvks",
    "http://10.0.0.xn--pokxncvks",
    "http://a.b.c.XN--pokxncvks",
    "http://a.b.c.Xn--pokxncvks",
    "http://10.0.0.XN--pokxncvks",
    "http://10.0.0.xN--pokxncvks",
    "file://xn--/p",
    "https://xn--/",
};

TEST(WptUrlTestData, EveryEntryParsesWithItsGettersOrFails) {
  const json data = load_wpt("urltestdata.json");
  int checked = 0;
  std::set<std::string> superseded_seen;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"];
    std::optional<Url> base;
    // A null base means the input is parsed alone. An entry whose base fails is reported and
    // skipped, so it is not counted.
    if (!entry["base"].is_null()) {
      base = Url::parse(entry["base"].get<std::string>());
      if (!base) {
        ADD_FAILURE() << "base of " << show(entry["input"]) << " does not parse";
        continue;
      }
    }
    SCOPED_TRACE("input " + show(entry["input"]) + " base " + show(entry["base"]));
    const auto url = Url::parse(input, base ? &*base : nullptr);
    ++checked;
    // Tested before the failure branch because these entries carry "failure": true, which would
    // otherwise demand a parse failure.
    if (superseded_url_inputs.contains(input)) {
      // The old expectation was failure; the current rule gives a URL.
      EXPECT_TRUE(entry.value("failure", false));
      EXPECT_TRUE(url);
      superseded_seen.insert(input);
      continue;
    }
    if (entry.value("failure", false)) {
      EXPECT_FALSE(url) << "parsed as " << (url ? url->href() : "");
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed to parse";
      continue;
    }
    for (const char* name : getters) {
      EXPECT_EQ(getter(*url, name), entry[name].get<std::string>()) << name;
    }
    // Decoding the query as form data and encoding it again must give the data's searchParams
    // string.
    if (entry.contains("searchParams")) {
      EXPECT_EQ(form_urlencode(form_urldecode(url->query().value_or(""))),
                entry["searchParams"].get<std::string>());
    }
    // The serialisation parses to itself.
    const auto again = Url::parse(url->href());
    EXPECT_EQ(again ? again->href() : "(failure)", url->href()) << "parsing the href again";
  }
  // The count pins this copy of the data. The next line requires every listed superseded input to
  // have been met, so a data update that drops one fails.
  EXPECT_EQ(checked, 869);
  EXPECT_EQ(superseded_seen.size(), superseded_url_inputs.size());
}

// A setter by its WPT name.
void apply_setter(Url& url, const std::string& setter, const std::string& value) {
  if (setter == "protocol")
    url.set_protocol(value);
  else if (setter == "username")
    url.set_username(value);
  else if (setter == "password")
    url.set_password(value);
  else if (setter == "host")
    url.set_host(value);
  else if (setter == "hostname")
    url.set_hostname(value);
  else if (setter == "port")
    url.set_port(value);
  else if (setter == "pathname")
    url.set_pathname(value);
  else if (setter == "search")
    url.set_search(value);
  else if (setter == "hash")
    url.set_hash(value);
  else if (setter == "href")
    url.set_href(value);
  else
    ADD_FAILURE() << "unknown setter " << setter;
}

TEST(WptSetters, EverySetterCaseGivesTheExpectedGetters) {
  const json data = load_wpt("setters_tests.json");
  int checked = 0;
  int superseded = 0;
  for (const auto& [setter, cases] : data.items()) {
    if (setter == "comment") continue;
    for (const json& entry : cases) {
      const std::string href = entry["href"];
      const std::string value = entry["new_value"];
      SCOPED_TRACE(setter + " = " + show(entry["new_value"]) + " on " + href);
      auto url = Url::parse(href);
      if (!url) {
        ADD_FAILURE() << "the starting URL does not parse";
        continue;
      }
      // A copy of the starting URL, compared only for the superseded "xn--" cases.
      const Url before = *url;
      apply_setter(*url, setter, value);
      ++checked;
      // These expect the URL left unchanged: they predate the rule that domain to ASCII
      // never fails an all-ASCII domain. The host "xn--" is now accepted.
      if ((setter == "host" || setter == "hostname") && value == "xn--") {
        EXPECT_NE(url->href(), before.href());
        EXPECT_EQ(url->hostname(), "xn--");
        ++superseded;
        continue;
      }
      // Only the getters listed under "expected" are compared; the others are left unchecked.
      for (const auto& [name, expected] : entry["expected"].items()) {
        EXPECT_EQ(getter(*url, name), expected.get<std::string>()) << name;
      }
    }
  }
  EXPECT_EQ(checked, 274);
  EXPECT_EQ(superseded, 2);
}

TEST(WptToAscii, HostsThroughParseAndBothHostSetters) {
  const json data = load_wpt("toascii.json");
  const auto differences = unicode_version_differences("toascii.json");
  int checked = 0;
  std::set<std::string> differences_seen;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"];
    SCOPED_TRACE("input " + show(entry["input"]));
    const auto expected = expected_output(entry);
    const auto host = host_through_parse(input);
    // The setter results are ignored. A refused value leaves the host "x", which is what
    // value_or("x") expects where the data's output is null.
    auto by_host = Url::parse("https://x/x");
    by_host->set_host(input);
    auto by_hostname = Url::parse("https://x/x");
    by_hostname->set_hostname(input);
    ++checked;
    // Listed differences must still differ from the data, so the list stays current. These entries
    // skip the setter checks.
    if (differences.contains(input)) {
      EXPECT_NE(host, expected) << "no longer differs: remove it from the list";
      differences_seen.insert(input);
      continue;
    }
    EXPECT_EQ(host, expected);
    EXPECT_EQ(by_host->host_and_port(), expected.value_or("x")) << "host setter";
    EXPECT_EQ(by_hostname->hostname(), expected.value_or("x")) << "hostname setter";
  }
  EXPECT_EQ(checked, 87);
  EXPECT_EQ(differences_seen, differences);
}

TEST(WptIdnaTestV2, DomainToAsciiThroughParse) {
  const json data = load_wpt("IdnaTestV2.json");
  const auto differences = unicode_version_differences("IdnaTestV2.json");
  std::set<std::string> superseded;
  {
    // Each non-empty line not starting with "#" is one JSON string. The size is asserted before
    // the loop so a damaged list stops the test early.
    const char* dir = std::getenv("KELVARO_SOURCE_DIR");
    std::ifstream in(std::string(dir ? dir : ".") + "/tests/unit/url/idna_ascii_superseded.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] != '#') superseded.insert(json::parse(line).get<std::string>());
    }
    ASSERT_EQ(superseded.size(), 761U);
  }
  int checked = 0;
  std::set<std::string> differences_seen;
  std::set<std::string> superseded_seen;
  for (const json& entry : data) {
    // The empty input cannot be given through a URL.
    if (!entry.is_object() || entry["input"] == "") continue;
    const std::string input = entry["input"];
    SCOPED_TRACE("input " + show(entry["input"]));
    const auto expected = expected_output(entry);
    const auto host = host_through_parse(input);
    ++checked;
    if (superseded.contains(input)) {
      // Expected to fail under the old rule; now the ASCII domain is only lowercased.
      EXPECT_EQ(expected, std::nullopt);
      // Lowercases byte by byte, which is all the expected result needs for these ASCII domains.
      std::string lower = input;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(host, lower);
      superseded_seen.insert(input);
    } else if (differences.contains(input)) {
      EXPECT_NE(host, expected) << "no longer differs: remove it from the list";
      differences_seen.insert(input);
    } else {
      EXPECT_EQ(host, expected);
    }
  }
  EXPECT_EQ(checked, 2670);
  // Compared as sets in both directions, so every listed input has to appear in the data.
  EXPECT_EQ(superseded_seen, superseded);
  EXPECT_EQ(differences_seen, differences);
}

// UTF-8 only: the other encodings in the file concern documents in legacy encodings.
TEST(WptPercentEncoding, QueryAndFragmentInUtf8) {
  const json data = load_wpt("percent-encoding.json");
  int checked = 0;
  for (const json& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"];
    const std::string output = entry["output"]["utf-8"];
    SCOPED_TRACE("input " + show(entry["input"]));
    // The same input goes into both the query and the fragment, and each must give the data's
    // UTF-8 output after its own delimiter.
    const auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!url) {
      ADD_FAILURE() << "failed to parse";
      continue;
    }
    EXPECT_EQ(url->search(), "?" + output);
    EXPECT_EQ(url->hash(), "#" + output);
    ++checked;
  }
  EXPECT_EQ(checked, 6);
}

}  // namespace
}  // namespace kelvaro::url
