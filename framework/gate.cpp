/*
 * Decides whether a call may run. The command's grants are looked up by name, and the first grant
 * whose context fits the page's address and whose window or web view patterns fit the labels
 * admits the call. An unknown command, or one with no fitting grant, is refused.
 */
#include "framework/gate.h"

#include "framework/webview.h"

namespace kelvaro::framework {

WildcardPattern::WildcardPattern(std::string pattern) : pattern_(std::move(pattern)) {}

// Greedy matching with one backtrack point: the last '*' seen and where it started matching.
bool WildcardPattern::matches(std::string_view text) const {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string::npos, resume = 0;
  // For example, "a*c" against "abbc": the '*' first matches nothing, 'c' fails on each 'b', and
  // each failure widens the star's run by one until 'c' meets 'c'.
  while (t < text.size()) {
    if (p < pattern_.size() && pattern_[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern_.size() && pattern_[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern_.size() && pattern_[p] == '*') ++p;
  return p == pattern_.size();
}

Gate::Gate(CommandGrants grants) : grants_(std::move(grants)) {}

namespace {

bool context_fits(const GrantContext& context, std::string_view url) {
  if (context.kind == GrantContext::Kind::Local) {
    return classify_origin(url) == LocalOrigin::Local;
  }
  // A remote grant with no predicate fits no address.
  return context.remote_fits && context.remote_fits(url);
}

bool any_fits(const std::vector<WildcardPattern>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

}  // namespace

Verdict Gate::judge(const CallSite& call) const {
  auto it = grants_.find(call.command);
  if (it == grants_.end()) return Verdict::Refused;
  for (const auto& grant : it->second) {
    if (!context_fits(grant.context, call.url)) continue;
    if (any_fits(grant.windows, call.window) || any_fits(grant.webviews, call.webview)) {
      return Verdict::Admitted;
    }
  }
  return Verdict::Refused;
}

}  // namespace kelvaro::framework
