/*
 * Tests the permission manifests and the per-command grant tables built from them, plus the remote
 * page patterns and the wildcard label matcher. build_manifests yields the program manifest and
 * the framework window manifest. build_command_grants turns them into an ordered list of grants
 * per command. describe flattens each grant into one line so that whole tables compare as vectors
 * of strings, which also fixes the order of grants within each command.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "config/capabilities.h"
#include "config/permissions.h"

namespace kelvaro::config {
namespace {

// Collects identifiers in manifest order so that order is part of the comparison.
std::vector<std::string> identifiers(const PermissionManifest& manifest) {
  std::vector<std::string> ids;
  for (const auto& permission : manifest.permissions) ids.push_back(permission.identifier);
  return ids;
}

// The allow- group comes first, then the deny- group, each covering the same seven commands in the
// same order.
TEST(ProgramManifest, HoldsTheFourteenPermissionsInOrder) {
  const auto manifest = program_manifest();
  EXPECT_EQ(manifest.key, "kelvaro");
  EXPECT_FALSE(manifest.default_set.has_value());
  EXPECT_EQ(
      identifiers(manifest),
      (std::vector<std::string>{
          "allow-choose-main-agency", "allow-dialog-state", "allow-frame-state", "allow-page-state",
          "allow-toggle-fullscreen", "allow-toggle-pin", "allow-window-action",
          "deny-choose-main-agency", "deny-dialog-state", "deny-frame-state", "deny-page-state",
          "deny-toggle-fullscreen", "deny-toggle-pin", "deny-window-action"}));
}

// Each permission lists exactly one command on its own side and none on the other.
// permission_identifier must rebuild the identifier from the verdict and that command.
TEST(ProgramManifest, EachPermissionAllowsOrDeniesItsOwnCommand) {
  for (const auto& permission : program_manifest().permissions) {
    const bool allow = permission.identifier.starts_with("allow-");
    const auto& named = allow ? permission.allows : permission.denies;
    const auto& other = allow ? permission.denies : permission.allows;
    ASSERT_EQ(named.size(), 1u) << permission.identifier;
    EXPECT_TRUE(other.empty()) << permission.identifier;
    EXPECT_EQ(permission_identifier(allow ? Verdict::Allow : Verdict::Deny, named.front()),
              permission.identifier);
  }
}

// The map holds just two manifests, with "kelvaro" as its first key. The framework commands carry
// a "window:" prefix.
TEST(Manifests, TheFrameworkWindowManifestHasOnlyItsTwoCommands) {
  const auto manifests = build_manifests();
  ASSERT_EQ(manifests.size(), 2u);
  EXPECT_EQ(manifests.begin()->first, "kelvaro");
  const auto& window = manifests.at("window");
  EXPECT_EQ(identifiers(window), (std::vector<std::string>{"allow-drag", "allow-toggle-maximize",
                                                           "deny-drag", "deny-toggle-maximize"}));
  EXPECT_EQ(window.permissions[0].allows, std::vector<std::string>{"window:drag"});
  EXPECT_EQ(window.permissions[1].allows, std::vector<std::string>{"window:toggle_maximize"});
  EXPECT_EQ(window.permissions[2].denies, std::vector<std::string>{"window:drag"});
  EXPECT_EQ(window.permissions[3].denies, std::vector<std::string>{"window:toggle_maximize"});
}

// A grant as one line: its context, then the kind and text of its label pattern.
std::string describe(const CommandGrant& grant) {
  // The context prints as "local" or as the remote URL pattern's text. The label patterns follow
  // with no separator, e.g. "local webview:bar-*".
  std::string text = std::holds_alternative<LocalPages>(grant.context)
                         ? "local"
                         : std::get<RemotePages>(grant.context).pattern.text();
  text += grant.label_kind == LabelKind::Window ? " window:" : " webview:";
  for (const auto& label : grant.labels) text += label.text();
  return text;
}

// Commands come in the map's order and grants within a command in table order. page_grants
// prepends the local grant and the four remote patterns for page-* web views. toggle_fullscreen
// also admits the title bar.
TEST(CommandGrants, AreTheCapabilitiesCommandByCommand) {
  const auto grants = build_command_grants(build_manifests());
  const std::vector<std::string> page_remote = {
      "https://kelvaro.com/* webview:page-*", "https://*.kelvaro.com/* webview:page-*",
      "http://localhost:*/* webview:page-*", "http://*.localhost:*/* webview:page-*"};
  auto page_grants = [&](std::vector<std::string> tail) {
    std::vector<std::string> list = {"local webview:page-*"};
    list.insert(list.end(), page_remote.begin(), page_remote.end());
    list.insert(list.end(), tail.begin(), tail.end());
    return list;
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"choose_main_agency", {"local window:choose-agency"}},
      {"dialog_state", {"local window:choose-agency"}},
      {"frame_state", {"local webview:bar-*"}},
      {"page_state", page_grants({})},
      {"toggle_fullscreen", page_grants({"local webview:bar-*"})},
      {"toggle_pin", {"local webview:bar-*"}},
      {"window:drag", {"local window:choose-agency", "local webview:bar-*"}},
      {"window:toggle_maximize", {"local webview:bar-*"}},
      {"window_action", {"local window:choose-agency", "local webview:bar-*"}},
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> actual;
  for (const auto& [command, list] : grants) {
    actual.emplace_back(command, std::vector<std::string>{});
    for (const auto& grant : list) actual.back().second.push_back(describe(grant));
  }
  EXPECT_EQ(actual, expected);
}

// Capabilities never name a deny permission or one absent from the manifests.
TEST(CommandGrants, CapabilitiesUseOnlyAllowPermissionsThatExist) {
  const auto manifests = build_manifests();
  for (const auto& capability : kCapabilities)
    for (const auto ref : capability.permissions) {
      EXPECT_NE(find_permission(manifests, ref), nullptr) << ref.identifier;
      EXPECT_TRUE(ref.identifier.starts_with("allow-")) << ref.identifier;
    }
}

TEST(RemotePagePatterns, NameTheRootHostAndLocalhost) {
  // The first two patterns are checked by length only: 21 and 23 characters, the two https
  // patterns listed in the grants test.
  EXPECT_EQ(REMOTE_PAGE_PATTERNS[0].size(), 21u);
  EXPECT_EQ(REMOTE_PAGE_PATTERNS[1].size(), 23u);
  EXPECT_EQ(REMOTE_PAGE_PATTERNS[2], "http://localhost:*/*");
  EXPECT_EQ(REMOTE_PAGE_PATTERNS[3], "http://*.localhost:*/*");
}

TEST(RemotePagePatternsDeathTest, APatternThatDoesNotCompileStops) {
  // The unclosed bracket makes remote_pages stop the process with a message that starts "the
  // capability patterns compile: " and carries the compiler's reason.
  EXPECT_DEATH(remote_pages("https://kelvaro.com:*/[*"), "^the capability patterns compile: .+\n");
}

// One label match case: the pattern, the label and whether the label should fit.
struct WildcardCase {
  std::string_view pattern;
  std::string_view label;
  Fit expected;
};

// A star matches any run of characters, including an empty one. The whole label must be covered
// and matching is case-sensitive. "a*a" misses "a" because its two literal a's cannot share one
// character.
TEST(WildcardPattern, StarStandsForAnyRun) {
  const WildcardCase cases[] = {
      {"bar-*", "bar-main", Fit::Fits},
      {"bar-*", "bar-", Fit::Fits},
      {"bar-*", "xbar-main", Fit::Misses},
      {"bar-*", "bar", Fit::Misses},
      {"choose-agency", "choose-agency", Fit::Fits},
      {"choose-agency", "choose-agency2", Fit::Misses},
      {"choose-agency", "Choose-agency", Fit::Misses},
      {"*", "", Fit::Fits},
      {"a*b*c", "a-b-c", Fit::Fits},
      {"a*b*c", "acb", Fit::Misses},
      {"a*a", "a", Fit::Misses},
      {"*-main", "page-main", Fit::Fits},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardPattern(c.pattern).fit(c.label), c.expected) << c.pattern << " / " << c.label;
}

}  // namespace
}  // namespace kelvaro::config
