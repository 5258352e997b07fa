// URL patterns for capability tables: a small, exact subset of the URL Pattern Standard.
// https://urlpattern.spec.whatwg.org/
//
// Accepted constructor strings (HOST an ASCII domain, compared after canonicalisation):
//   https://HOST/*            the host itself, default port only, any path, query and fragment
//   https://*.HOST/*          any name ending in ".HOST" (not HOST itself), default port only
//   http://localhost:*/*      localhost on any port
//   http://*.localhost:*/*    any name ending in ".localhost", any port
// Username, password, query and fragment are wildcards in all four. Every other pattern is
// refused by compile() with an error text, so nothing outside the subset can be mis-matched.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "url/url.h"

namespace kelvaro::url {

enum class Match { Matches, DoesNotMatch };

class PatternResult;

class UrlPattern {
 public:
  static PatternResult compile(std::string_view pattern);
  Match match(const Url& url) const;

  // The pattern's constructor string, as compiled.
  const std::string& text() const { return text_; }

 private:
  UrlPattern() = default;
  std::string text_;
  std::string scheme_;
  std::string hostname_;  // for a subdomain pattern: the name after "*."
  bool subdomains_ = false;
  bool any_port_ = false;
};

// Either a compiled pattern or the reason the pattern was refused.
class PatternResult {
 public:
  bool ok() const { return std::holds_alternative<UrlPattern>(value_); }
  // The compiled pattern; only when ok() (the process stops otherwise).
  const UrlPattern& pattern() const {
    if (const auto* compiled = std::get_if<UrlPattern>(&value_)) return *compiled;
    std::abort();
  }
  // Why the pattern was refused; empty when ok().
  const std::string& error() const {
    static const std::string none;
    const auto* text = std::get_if<std::string>(&value_);
    return text != nullptr ? *text : none;
  }

 private:
  friend class UrlPattern;
  explicit PatternResult(UrlPattern pattern) : value_(std::move(pattern)) {}
  explicit PatternResult(std::string error) : value_(std::move(error)) {}
  std::variant<UrlPattern, std::string> value_;
};

}  // namespace kelvaro::url
