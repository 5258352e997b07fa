/*
 * Checks parse_semver against the semantic-version grammar. A version has three numeric parts
 * without leading zeros, an optional pre-release after "-" and an optional build after "+".
 */
#include "config/semver.h"

#include <gtest/gtest.h>

namespace kelvaro::config {
namespace {

// The pre-release and build come back without their "-" or "+". The largest 64-bit unsigned value
// is accepted as a part.
TEST(SemVer, ReadsNumbersAndBothOptionalParts) {
  const struct {
    std::string_view text;
    SemVer expected;
  } cases[] = {
      {"0.6.2", {0, 6, 2, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0+build-1.001", {1, 0, 0, "", "build-1.001"}},
      {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_semver(c.text), c.expected) << c.text;
}

TEST(SemVer, RefusesWhatTheGrammarDoesNot) {
  // Refused: leading zeros in a number or a numeric pre-release identifier, empty identifiers,
  // "_", a trailing space, and a part one past the 64-bit maximum.
  for (const std::string_view text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", "1.2.3-", "1.2.3+",
        "1.2.3-01", "1.2.3-alpha..1", "1.2.3+a..b", "1.2.3-al_pha", "1.2.3 ", "-1.2.3", "1.-2.3",
        "18446744073709551616.0.0", "1.2.3-+build"})
    EXPECT_FALSE(parse_semver(text).has_value()) << '"' << text << '"';
}

}  // namespace
}  // namespace kelvaro::config
