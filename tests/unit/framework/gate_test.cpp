/*
 * Tests WildcardPattern and Gate. A pattern matches the whole text, is case-sensitive and treats
 * only '*' as a wildcard. Gate judges a CallSite against CommandGrants, which map each command
 * name to grants. A grant pairs a context, which decides by the calling URL, with two lists of
 * patterns for the call's labels. A call is refused when its command is absent from the map.
 */
#include <gtest/gtest.h>

#include "framework/gate.h"

namespace fw = kelvaro::framework;

// '*' matches any run, including an empty one. Consecutive stars act as one. Later literals may
// need backtracking, so "aXbYbZc" matches "a*b*c" while "acb" does not.
TEST(WildcardPattern, StarMatchesAnyRunIncludingEmpty) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"bar-*", "bar-main", true},
      {"bar-*", "bar-", true},
      {"bar-*", "page-main", false},
      {"bar-*", "xbar-main", false},
      {"choose-agency", "choose-agency", true},
      {"choose-agency", "choose-agency2", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "acb", false},
      {"*-main", "bar-main", true},
      {"**", "x", true},
      {"Bar-*", "bar-main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::WildcardPattern(c.pattern).matches(c.text), c.matches)
        << c.pattern << " ~ " << c.text;
  }
}

namespace {

// Local grants for all three commands. page_state also gets a remote context whose predicate
// accepts only addresses with one https prefix. The admitted "window:drag" case relies on
// kDragCommand naming that command.
fw::Gate shell_like_gate() {
  fw::CommandGrants grants;
  auto remote = fw::GrantContext::remote(
      [](std::string_view url) { return url.starts_with("https://kelvaro.com/"); });
  grants["page_state"] = {{fw::GrantContext::local(), {}, {fw::WildcardPattern("page-*")}},
                          {remote, {}, {fw::WildcardPattern("page-*")}}};
  grants["dialog_state"] = {
      {fw::GrantContext::local(), {fw::WildcardPattern("choose-agency")}, {}}};
  grants[std::string(fw::kDragCommand)] = {
      {fw::GrantContext::local(), {}, {fw::WildcardPattern("bar-*")}}};
  return fw::Gate(std::move(grants));
}

}  // namespace

TEST(Gate, AdmitsOnlyWhenContextAndLabelBothFit) {
  const auto gate = shell_like_gate();
  struct Case {
    fw::CallSite call;
    fw::Verdict verdict;
  };
  using V = fw::Verdict;
  const std::vector<Case> cases = {
      {{"page_state", "page-main", "main", "app://local/index.html"}, V::Admitted},
      {{"page_state", "page-w1", "w1", "https://kelvaro.com/panel"}, V::Admitted},
      {{"page_state", "page-main", "main", "http://kelvaro.com/panel"}, V::Refused},
      {{"page_state", "bar-main", "main", "app://local/titlebar.html"}, V::Refused},
      // The local origin is recognised by its exact prefix, not by a look-alike host.
      {{"page_state", "page-main", "main", "app://localhost/index.html"}, V::Refused},
      {{"dialog_state", "choose-agency", "choose-agency", "app://local/choose-agency.html"},
       V::Admitted},
      {{"dialog_state", "choose-agency", "main", "app://local/choose-agency.html"}, V::Refused},
      {{"window:drag", "bar-main", "main", "app://local/titlebar.html"}, V::Admitted},
      {{"window:close", "bar-main", "main", "app://local/titlebar.html"}, V::Refused},
      {{"Page_state", "page-main", "main", "app://local/index.html"}, V::Refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gate.judge(c.call), c.verdict)
        << c.call.command << " from " << c.call.webview << " at " << c.call.url;
  }
}
