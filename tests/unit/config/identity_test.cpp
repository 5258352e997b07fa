/*
 * Checks the identity constants against each other. The identifier must be the root host's labels
 * reversed, followed by ".desktop". The default origin must be https on that host alone.
 */
#include "config/identity.h"

#include <gtest/gtest.h>

namespace kelvaro::config {
namespace {

// The identifier is the root host's labels reversed, then ".desktop".
std::string reversed_labels(std::string_view host) {
  std::string out;
  // Peels labels off the right end: "a.b.c" gives "c", then "b", then "a", joined as "c.b.a". An
  // empty host gives an empty string.
  while (!host.empty()) {
    const auto dot = host.rfind('.');
    const auto label = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (!out.empty()) out += '.';
    out += label;
    host = dot == std::string_view::npos ? std::string_view{} : host.substr(0, dot);
  }
  return out;
}

TEST(Identity, IdentifierFollowsTheRootHost) {
  EXPECT_EQ(kIdentifier.size(), 19u);
  EXPECT_TRUE(kIdentifier.ends_with(".desktop"));
  EXPECT_EQ(std::string(kIdentifier), reversed_labels(kRootHost) + ".desktop");
}

TEST(Identity, DefaultOriginIsHttpsOnTheRootHostOnly) {
  EXPECT_EQ(std::string(kDefaultOrigin), "https://" + std::string(kRootHost));
}

}  // namespace
}  // namespace kelvaro::config
