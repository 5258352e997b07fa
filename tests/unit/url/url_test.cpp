// What the shell relies on beyond the WPT data: equality, component access, refused setters,
// the query and fragment controls, form encoding, and hostile input.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "url/url.h"

namespace kelvaro::url {
namespace {

using namespace std::string_literals;

// On failure it records a test failure and returns the URL parsed from "invalid:", so callers need
// no check of their own. That fallback dereference relies on "invalid:" parsing.
Url must_parse(std::string_view input) {
  auto url = Url::parse(input);
  if (!url) {
    ADD_FAILURE() << "does not parse: " << input;
    return *Url::parse("invalid:");
  }
  return *url;
}

TEST(UrlEquality, IsEqualityOfSerialisations) {
  // The two sides of each pair differ only in ways that parsing normalises: case, the default
  // port, dot segments, a Unicode domain against its Punycode form, a shortened IPv4 form, and
  // IPv6 with or without zero compression.
  const std::pair<const char*, const char*> equal[] = {
      {"HTTPS://Acme.Kelvaro.COM:443/panel/./x/../listings",
       "https://acme.kelvaro.com/panel/listings"},
      {"http://localhost:80", "http://localhost/"},
      {"https://xn--bcher-kva.de/", "https://b\u00FCcher.de/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
  };
  for (const auto& [a, b] : equal) EXPECT_EQ(must_parse(a), must_parse(b)) << a;
  // These pairs differ in something the serialisation keeps: a trailing slash, an empty "#" or "?"
  // against none, the scheme, and a percent-escape against a literal letter, since parsing does
  // not decode escapes.
  const std::pair<const char*, const char*> different[] = {
      {"https://acme.kelvaro.com/panel", "https://acme.kelvaro.com/panel/"},
      {"https://acme.kelvaro.com/panel", "https://acme.kelvaro.com/panel#"},
      {"https://acme.kelvaro.com/panel", "https://acme.kelvaro.com/panel?"},
      {"https://acme.kelvaro.com/panel", "http://acme.kelvaro.com/panel"},
      {"https://acme.kelvaro.com/a%41", "https://acme.kelvaro.com/aA"},
  };
  for (const auto& [a, b] : different) EXPECT_NE(must_parse(a), must_parse(b)) << a;
}

TEST(UrlComponents, AreTheRecordsParts) {
  // One URL touches every component: an already escaped space in the username, a colon in the
  // password that the serialiser escapes, a compressed IPv6 host and a non-default port.
  const Url url = must_parse("https://us%20er:pa:ss@[0::1]:8443/a/b?x=1#top");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.username(), "us%20er");
  EXPECT_EQ(url.password(), "pa%3Ass");
  EXPECT_EQ(url.host(), "[::1]");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.path(), "/a/b");
  EXPECT_EQ(url.query(), "x=1");
  EXPECT_EQ(url.fragment(), "top");
  EXPECT_FALSE(url.has_opaque_path());
  EXPECT_EQ(url.host_and_port(), "[::1]:8443");
  EXPECT_EQ(url.serialize(ExcludeFragment::Yes), "https://us%20er:pa%3Ass@[::1]:8443/a/b?x=1");
  EXPECT_EQ(url.serialize(ExcludeFragment::No), url.href());

  // "?#" gives an empty query and fragment, not none. search() and hash() return "" either way, so
  // only query() and fragment() tell the two apart.
  const Url plain = must_parse("https://acme.kelvaro.com:443/?#");
  EXPECT_EQ(plain.port(), std::nullopt);  // the default port is no port
  EXPECT_EQ(plain.query(), "");           // an empty query is not no query
  EXPECT_EQ(plain.fragment(), "");
  EXPECT_EQ(plain.search(), "");
  EXPECT_EQ(plain.hash(), "");

  // A scheme with no "//" after it gets an opaque path, so there is no host and path() runs up to
  // the "?".
  const Url opaque = must_parse("mailto:agent@example.com?subject=x");
  EXPECT_TRUE(opaque.has_opaque_path());
  EXPECT_EQ(opaque.host(), std::nullopt);
  EXPECT_EQ(opaque.path(), "agent@example.com");

  const Url file = must_parse("file:///C:/listings");
  EXPECT_EQ(file.host(), "");  // the empty host, not no host
  EXPECT_EQ(file.path(), "/C:/listings");

  // A path starting with an empty segment on a URL without host keeps its "/." guard out of
  // the path.
  const Url guarded = must_parse("web+demo:/.//not-a-host/");
  EXPECT_EQ(guarded.href(), "web+demo:/.//not-a-host/");
  EXPECT_EQ(guarded.path(), "//not-a-host/");
}

TEST(UrlSetHost, RefusedValuesLeaveTheUrlUnchanged) {
  struct Case {
    const char* url;
    const char* value;
  };
  // Each value is refused before anything is written: a space, an empty host on https, a stray
  // "%", an unclosed bracket, a disallowed joiner, a URL with an opaque path, and clearing the
  // host while credentials remain.
  const Case refused[] = {
      {"https://acme.kelvaro.com/panel?x#y", "a b"},
      {"https://acme.kelvaro.com/panel", ""},
      {"https://acme.kelvaro.com/panel", "exa%mple.com"},
      {"https://acme.kelvaro.com/panel", "[::1"},
      {"https://acme.kelvaro.com/panel", "b\u00FCcher\u200D.de"},  // a joiner where none may be
      {"mailto:agent@example.com", "example.com"},                 // opaque path
      {"sc://user@host/", ""},                                     // credentials need a host
  };
  // Both setters are tried on the same starting URL, and href() is compared with the starting
  // text. That comparison works because every starting text is already in serialised form.
  for (const auto& [start, value] : refused) {
    Url url = must_parse(start);
    EXPECT_EQ(url.set_host(value), SetResult::Refused) << start << " <- " << value;
    EXPECT_EQ(url.href(), start) << value;
    EXPECT_EQ(url.set_hostname(value), SetResult::Refused) << start << " <- " << value;
    EXPECT_EQ(url.href(), start) << value;
  }

  Url url = must_parse("https://acme.kelvaro.com/panel?x#y");
  // The hostname setter takes no port, so the colon gets the value refused. The host setter takes
  // the same text, port included, and lowercases the host.
  EXPECT_EQ(url.set_hostname("other.example:8080"), SetResult::Refused);  // no port here
  EXPECT_EQ(url.set_host("Other.Example:8080"), SetResult::Changed);
  EXPECT_EQ(url.href(), "https://other.example:8080/panel?x#y");
  // 443 is the https default, so setting it leaves no port in the href.
  EXPECT_EQ(url.set_host("other.example:443"), SetResult::Changed);
  EXPECT_EQ(url.href(), "https://other.example/panel?x#y");
  // A port that is not a number, or out of range, is refused after the host was taken: the
  // host still changes.
  EXPECT_EQ(url.set_host("second.example:b"), SetResult::Changed);
  EXPECT_EQ(url.href(), "https://second.example/panel?x#y");
  // 65536 is one more than the largest port; as with "b" above, only the host part takes effect.
  EXPECT_EQ(url.set_host("third.example:65536"), SetResult::Changed);
  EXPECT_EQ(url.href(), "https://third.example/panel?x#y");
}

TEST(UrlQueryAndFragment, NoneRemovesAndValuesAreEncoded) {
  Url url = must_parse("https://acme.kelvaro.com/panel/listings?page=2#top");
  url.set_query(std::nullopt);
  EXPECT_EQ(url.href(), "https://acme.kelvaro.com/panel/listings#top");
  url.set_query("");
  EXPECT_EQ(url.href(), "https://acme.kelvaro.com/panel/listings?#top");
  // The space, "#" and single quote are percent-encoded and the tab is removed, giving
  // "a%20b%23c%27".
  url.set_query("a b#c'\t");
  EXPECT_EQ(url.query(), "a%20b%23c%27");
  url.set_fragment(std::nullopt);
  EXPECT_EQ(url.href(), "https://acme.kelvaro.com/panel/listings?a%20b%23c%27");
  url.set_fragment("x y#z");
  // In a fragment the "#" stays literal while the space is escaped.
  EXPECT_EQ(url.fragment(), "x%20y#z");
  // Unlike set_query(""), an empty string given to set_search or set_hash removes the component,
  // so the href ends with neither "?" nor "#".
  EXPECT_EQ(url.set_search(""), SetResult::Changed);
  EXPECT_EQ(url.set_hash(""), SetResult::Changed);
  EXPECT_EQ(url.href(), "https://acme.kelvaro.com/panel/listings");
}

TEST(FormEncoding, SerialiserEncodesEveryDelimiterAndSpaceAsPlus) {
  EXPECT_EQ(form_urlencode({{"k", "/ : ? & = #"}}), "k=%2F+%3A+%3F+%26+%3D+%23");
  // Alphanumerics and "*-._" stay as they are, while "+%~!'()" are escaped. An empty pair
  // serialises as "=", and pairs are joined with "&".
  EXPECT_EQ(form_urlencode({{"a b", "+%~*-._!'()"}, {"", ""}, {"\xD9\x81", "\xFF"}}),
            "a+b=%2B%25%7E*-._%21%27%28%29&=&%D9%81=%EF%BF%BD");
  EXPECT_EQ(form_urlencode({}), "");
}

TEST(FormEncoding, ParserSplitsDecodesAndRepairs) {
  const FormPairs expected = {{"a", "1"},   {"b", "x y/z"},        {"c", ""},
                              {"", "d"},    {"e", "\xEF\xBF\xBD"}, {"f", "=g"},
                              {"%zz", "%4"}};
  // "&&" gives no pair, and a name with no "=" gets an empty value. Only the first "=" splits, so
  // "f==g" gives "=g". "+" becomes a space, and "%zz" and "%4" are not two hex digits, so they
  // stay as text.
  EXPECT_EQ(form_urldecode("a=1&b=x+y%2Fz&&c&=d&e=%FF&f==g&%zz=%4"), expected);
  EXPECT_EQ(form_urldecode(""), FormPairs{});
}

TEST(FormEncoding, AppendedPairsCarryAnAddressThroughAQuery) {
  const std::string address = "https://acme.kelvaro.com/panel/listings?page=2&sort=new#top";
  Url local = must_parse("http://app.localhost/index.html");
  // The pair is form-encoded, so every delimiter of the address is escaped, and form_urldecode of
  // the query gives the address back.
  local.append_query_pairs({{"to", address}});
  EXPECT_EQ(local.href(),
            "http://app.localhost/index.html?to=https%3A%2F%2Facme.kelvaro.com%2Fpanel%2F"
            "listings%3Fpage%3D2%26sort%3Dnew%23top");
  EXPECT_EQ(form_urldecode(*local.query()), (FormPairs{{"to", address}}));

  Url with_query = must_parse("http://app.localhost/index.html?a=1#f");
  with_query.append_query_pairs({{"to", "x y"}});
  // An existing query gets the new pair after "&", and the fragment keeps its place after it.
  EXPECT_EQ(with_query.href(), "http://app.localhost/index.html?a=1&to=x+y#f");

  Url empty_query = must_parse("http://app.localhost/index.html?");
  empty_query.append_query_pairs({{"to", "x"}});
  // An existing but empty query gets the pair with no leading "&".
  EXPECT_EQ(empty_query.href(), "http://app.localhost/index.html?to=x");
}

TEST(UrlInvalidUtf8, DecodesWithReplacementCharacters) {
  struct Case {
    std::string input;
    const char* href;  // nullptr: failure
  };
  const std::string fffd = "%EF%BF%BD";
  // Each case gives either the expected href or nullptr, where parsing must fail.
  const Case cases[] = {
      {"https://example.com/\xFF", "https://example.com/%EF%BF%BD"},
      {"https://example.com/?\xC3", "https://example.com/?%EF%BF%BD"},
      // A surrogate's encoding is three errors; an overlong "/" two; a truncated four-byte
      // sequence one, and the byte after it is read again.
      {"https://example.com/#\xED\xA0\x80", "https://example.com/#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://example.com/\xC0\xAF", "https://example.com/%EF%BF%BD%EF%BF%BD"},
      {"https://example.com/\xF0\x9F\x98/", "https://example.com/%EF%BF%BD/"},
      {"sc://\xF0\x9F/", "sc://%EF%BF%BD/"},
      {"https://example.com/%FF", "https://example.com/%FF"},  // escapes stay as given
      {"https://ex\377ample.com/", nullptr},                   // U+FFFD in a domain
      {"https://ex%FFample.com/", nullptr},                    // also after percent-decoding
      {"\x00\x01 https://example.com/\x00"s, "https://example.com/"},
      {"https://exa\x00mple.com/"s, nullptr},
  };
  for (const auto& [input, href] : cases) {
    const auto url = Url::parse(input);
    if (href == nullptr) {
      EXPECT_FALSE(url) << "parsed as " << url->href();
    } else {
      ASSERT_TRUE(url) << href;
      EXPECT_EQ(url->href(), href);
    }
  }

  // The setters replace invalid input in the username, path and fragment just as parsing does,
  // each replacement appearing as the escaped form held in fffd.
  Url url = must_parse("https://example.com/");
  url.set_username("\xFF");
  url.set_pathname("/\xE2\x82");
  url.set_hash("\x80");
  EXPECT_EQ(url.href(), "https://" + fffd + "@example.com/" + fffd + "#" + fffd);
}

TEST(UrlLongInput, ParsesWithoutTrouble) {
  const std::string long_path(1 << 20, 'a');
  const auto big = Url::parse("https://example.com/" + long_path + "?" + long_path);
  ASSERT_TRUE(big);
  // The path keeps its leading "/", hence the +1 over the 1 MiB of letters.
  EXPECT_EQ(big->path().size(), long_path.size() + 1);

  std::string climbing = "https://example.com/";
  // Each "a/../../" pushes one segment and pops two, so the path never climbs above the root.
  // After 200000 repetitions only "/end" is left.
  for (int i = 0; i < 200000; ++i) climbing += "a/../../";
  EXPECT_EQ(must_parse(climbing + "end").href(), "https://example.com/end");

  const std::string at_signs(100000, '@');
  // The last "@" ends the credentials; every earlier one stays in the username as the three
  // characters "%40", hence 3 * (n - 1).
  EXPECT_EQ(must_parse("https://" + at_signs + "host/").username().size(),
            3 * (at_signs.size() - 1));

  std::string long_domain;
  // 50000 copies of a Unicode label; only the start of the ASCII form is checked.
  for (int i = 0; i < 50000; ++i) long_domain += "b\u00FCcher.";
  const auto idn = Url::parse("https://" + long_domain + "de/");
  ASSERT_TRUE(idn);
  EXPECT_EQ(idn->hostname().substr(0, 18), "xn--bcher-kva.xn--");

  std::string ipv6 = "http://[";
  // An IPv6 address of 100001 pieces far exceeds the eight it may hold, so parsing must fail.
  for (int i = 0; i < 100000; ++i) ipv6 += "1:";
  EXPECT_FALSE(Url::parse(ipv6 + "1]/"));
  EXPECT_FALSE(Url::parse(std::string(1 << 20, '\0')));
  EXPECT_FALSE(Url::parse("http://" + std::string(100000, '9') + "/"));  // IPv4 overflow
}

}  // namespace
}  // namespace kelvaro::url
