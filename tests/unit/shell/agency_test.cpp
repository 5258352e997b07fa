/*
 * Tests how pages are matched to an agency under the platform's origin. An agency appears either
 * as a subdomain of the origin's host or as the path /e/<name> on that host, and its address
 * always ends in /panel. That address takes its scheme, user and port from the origin, whatever
 * the page carries. agency_of_page also splits off the path after the panel, and agency_text gives
 * the short form shown to the user.
 */
#include "src/agency.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvaro::shell {
namespace {

// The result is taken with value() and no check, so only texts that parse are passed in.
Url url_of(std::string_view text) { return Url::parse(text).value(); }

// The root is the origin's host, so the origin text must have one.
Places places_for(std::string_view origin) {
  Url parsed = url_of(origin);
  std::string root = parsed.host().value();
  return Places{std::move(parsed), std::move(root)};
}

// A name may end in a hyphen or repeat one, but may not start with one. Upper case, dots,
// underscores, percent escapes, spaces and non-ASCII bytes are refused. "www" passes here even
// though the address tests refuse it as a subdomain.
TEST(AgencyName, AcceptsOnlyLowerCaseLettersDigitsAndInnerHyphens) {
  for (const char* name : {"acme", "acme-", "a--b", "7", "www", "a1-b2"}) {
    EXPECT_TRUE(is_agency_name(name)) << name;
  }
  for (const char* name : {"", "-acme", "Acme", "a.b", "a_b", "a%41", "a b", "\xD8\xA7"}) {
    EXPECT_FALSE(is_agency_name(name)) << name;
  }
}

struct AddressCase {
  const char* page;
  std::optional<std::string> agency;
};

void expect_agency_addresses(const Places& places, std::initializer_list<AddressCase> cases) {
  for (const AddressCase& c : cases) {
    const auto agency = agency_address(places, url_of(c.page));
    // Compares the href, or nullopt when nothing is recognised, and names the failing page in the
    // message.
    EXPECT_EQ(agency ? std::optional(agency->href()) : std::nullopt, c.agency) << c.page;
  }
}

// In the subdomain form any path maps to the host's /panel, the host is lowercased, and the page's
// port 8443 is replaced by the origin's default. In the path form, /e/<name> with anything after
// it maps to /e/<name>/panel.
TEST(AgencyAddress, RecognisesTheSubdomainAndPathForms) {
  expect_agency_addresses(
      places_for("https://kelvaro.com"),
      {
          {"https://acme.kelvaro.com/", "https://acme.kelvaro.com/panel"},
          {"https://acme.kelvaro.com/panel/deals?x=1#top", "https://acme.kelvaro.com/panel"},
          {"https://ACME.Kelvaro.com/", "https://acme.kelvaro.com/panel"},
          // Another port on the page: the agency keeps the origin's (default) port.
          {"https://acme.kelvaro.com:8443/panel", "https://acme.kelvaro.com/panel"},
          {"https://kelvaro.com/e/acme/panel/x", "https://kelvaro.com/e/acme/panel"},
          {"https://kelvaro.com/e/acme", "https://kelvaro.com/e/acme/panel"},
          {"https://kelvaro.com/e/www/", "https://kelvaro.com/e/www/panel"},
          {"https://kelvaro.com/e/a--b-/panel", "https://kelvaro.com/e/a--b-/panel"},
      });
}

// The refused cases are these: the www host in either form, nested subdomains, invalid names, a
// capital "E" segment, an empty or percent-encoded name, and a plain http page under an https
// origin. Hosts that only end with the root's text without a dot before it are refused as well.
TEST(AgencyAddress, RefusesEverythingElse) {
  expect_agency_addresses(places_for("https://kelvaro.com"),
                          {
                              // www is no agency, and its host never falls back on the path form.
                              {"https://www.kelvaro.com/", std::nullopt},
                              {"https://www.kelvaro.com/e/acme/panel", std::nullopt},
                              {"https://a.b.kelvaro.com/panel", std::nullopt},
                              {"https://acme_x.kelvaro.com/panel", std::nullopt},
                              {"https://-acme.kelvaro.com/panel", std::nullopt},
                              {"https://kelvaro.com/", std::nullopt},
                              {"https://kelvaro.com/E/acme/panel", std::nullopt},
                              {"https://kelvaro.com/e/Acme/panel", std::nullopt},
                              {"https://kelvaro.com/e/", std::nullopt},
                              {"https://kelvaro.com/e//panel", std::nullopt},
                              {"https://kelvaro.com/e/a%41/panel", std::nullopt},
                              {"https://kelvaro.com/ex/acme/panel", std::nullopt},
                              // Not the platform's.
                              {"http://acme.kelvaro.com/panel", std::nullopt},
                              {"https://acme.agency.example/panel", std::nullopt},
                              {"https://acmekelvaro.com/panel", std::nullopt},
                          });
}

// The origin brings a user, password, port 3000, path, query and fragment. Both agency addresses
// keep the scheme, user, password and port 3000, even when the page says 4000 or nothing, and they
// drop the origin's path, query and fragment.
TEST(AgencyAddress, TakesSchemeUserAndPortFromTheOriginAndDropsItsQuery) {
  expect_agency_addresses(
      places_for("http://dev:pw@localhost:3000/base?q=1#top"),
      {
          {"http://acme.localhost:4000/x?y#z", "http://dev:pw@acme.localhost:3000/panel"},
          {"http://localhost/e/acme/panel", "http://dev:pw@localhost:3000/e/acme/panel"},
      });
}

// The pair is the agency's panel address and the path after "/panel", without query or fragment.
// "/panel" must be a whole segment, so "/panelx" is refused. Unlike agency_address, the path form
// here also needs the "/panel" segment, so "/e/acme" alone gives nothing.
TEST(AgencyOfPage, SplitsThePanelFromTheRestOfThePath) {
  const Places places = places_for("https://kelvaro.com");
  struct Case {
    const char* page;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {"https://acme.kelvaro.com/panel", {{"https://acme.kelvaro.com/panel", ""}}},
      {"https://acme.kelvaro.com/panel/", {{"https://acme.kelvaro.com/panel", "/"}}},
      {"https://acme.kelvaro.com/panel/login?x=1#y",
       {{"https://acme.kelvaro.com/panel", "/login"}}},
      {"https://kelvaro.com/e/acme/panel/x", {{"https://kelvaro.com/e/acme/panel", "/x"}}},
      {"https://acme.kelvaro.com/panelx", std::nullopt},
      {"https://acme.kelvaro.com/", std::nullopt},
      {"https://kelvaro.com/e/acme", std::nullopt},
      {"https://kelvaro.com/e/acme/panelx", std::nullopt},
      {"https://www.kelvaro.com/panel", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto page = agency_of_page(places, url_of(c.page));
    const auto got = page ? std::optional(std::pair(page->agency.href(), page->rest))
                          : std::nullopt;
    EXPECT_EQ(got, c.expected) << c.page;
  }
}

// The text shows the host, a non-default port and the path, and drops the user, the default port
// 443, the query and the fragment. Traced: "/panel/panel" loses its last "/panel" and leaves
// "/panel", while "/panel/" ends in "/" so nothing is cut, then the slash goes. A non-ASCII host
// is shown in its IDNA ASCII form.
TEST(AgencyText, ShowsHostPortAndPathWithoutThePanel) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://acme.kelvaro.com/panel", "acme.kelvaro.com"},
      {"https://kelvaro.com/e/acme/panel", "kelvaro.com/e/acme"},
      {"http://acme.localhost:3000/panel", "acme.localhost:3000"},
      {"https://agency.example/panel", "agency.example"},
      {"https://u:p@agency.example:443/panel?q#f", "agency.example"},
      // Only a trailing "/panel" is cut, before the slashes go.
      {"https://agency.example/panel/", "agency.example/panel"},
      {"https://agency.example/panel/panel", "agency.example/panel"},
      {"https://agency.example///", "agency.example"},
      {"https://b\u00FCcher.example/panel", "xn--bcher-kva.example"},
  };
  for (const auto& [address, text] : cases) {
    EXPECT_EQ(agency_text(url_of(address)), text) << address;
  }
}

}  // namespace
}  // namespace kelvaro::shell
