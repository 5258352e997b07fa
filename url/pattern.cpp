// The capability subset of URL patterns. Each accepted constructor string is read the way the
// URL Pattern Standard reads it (https://urlpattern.spec.whatwg.org/#constructor-string-parsing):
// a string that gives a hostname but no port has the empty port pattern, so only the default
// port fits; a string that stops at the pathname leaves username, password, search and hash as
// "*" wildcards; "*" in the hostname is a full wildcard "(.*)" and "/*" compiles to "^(?:/(.*))$".
#include "url/pattern.h"

#include "url/detail.h"

namespace kelvaro::url {
namespace {

constexpr std::string_view supported_forms =
    "supported forms are https://HOST/*, https://*.HOST/*, http://localhost:*/* and "
    "http://*.localhost:*/* (HOST an ASCII domain)";

std::string refusal(std::string_view pattern, std::string_view reason) {
  std::string text = "unsupported URL pattern \"";
  text += pattern;
  text += "\": ";
  text += reason;
  text += "; ";
  text += supported_forms;
  return text;
}

bool is_label_code_point(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// An ASCII domain of non-empty labels, lowercased, that the host parser keeps as it is and
// that does not end in a number (which would make it, or "*." before it, an IPv4 address).
std::optional<std::string> canonical_domain(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.') return std::nullopt;
  std::string lower;
  char previous = '.';
  for (char c : name) {
    if (c == '.' && previous == '.') return std::nullopt;
    if (c != '.' && !is_label_code_point(c)) return std::nullopt;
    lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    previous = c;
  }
  if (detail::ends_in_a_number(lower)) return std::nullopt;
  const auto parsed = detail::parse_host(lower, detail::HostKind::Special);
  if (!parsed || *parsed != lower) return std::nullopt;
  return lower;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

PatternResult UrlPattern::compile(std::string_view text) {
  UrlPattern pattern;
  pattern.text_ = text;

  // The protocol: exactly "https" or "http".
  std::string_view rest;
  if (text.starts_with("https://")) {
    pattern.scheme_ = "https";
    rest = text.substr(8);
  } else if (text.starts_with("http://")) {
    pattern.scheme_ = "http";
    rest = text.substr(7);
  } else {
    return PatternResult(refusal(text, "the protocol must be \"https://\" or \"http://\""));
  }

  // The pathname: exactly "/*", with no search or hash after it.
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || rest.substr(slash) != "/*") {
    return PatternResult(refusal(text, "the path must be \"/*\" and end the pattern"));
  }
  std::string_view host = rest.substr(0, slash);

  // The port: none for https (the default port only), ":*" for http.
  if (pattern.scheme_ == "http") {
    if (!ends_with(host, ":*")) {
      return PatternResult(refusal(text, "an http pattern must give the port as \":*\""));
    }
    host.remove_suffix(2);
    pattern.any_port_ = true;
  }

  // The hostname: NAME or "*." NAME.
  if (host.starts_with("*.")) {
    pattern.subdomains_ = true;
    host.remove_prefix(2);
  }
  auto name = canonical_domain(host);
  if (!name) {
    return PatternResult(
        refusal(text, "the host must be an ASCII domain, optionally after \"*.\""));
  }
  if (pattern.scheme_ == "http" && *name != "localhost") {
    return PatternResult(refusal(text, "an http pattern must name localhost"));
  }
  pattern.hostname_ = std::move(*name);
  return PatternResult(std::move(pattern));
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match, for the compiled subset.
Match UrlPattern::match(const Url& url) const {
  // Protocol: the literal scheme.
  if (url.scheme() != scheme_) return Match::DoesNotMatch;
  // Port: "*" takes any port, the empty pattern only the empty port (a default or no port).
  if (!any_port_ && url.port()) return Match::DoesNotMatch;
  // Hostname: the literal name, or "(.*)" followed by "." and the name.
  const std::string hostname = url.hostname();
  if (subdomains_) {
    if (hostname.size() <= hostname_.size() ||
        hostname[hostname.size() - hostname_.size() - 1] != '.' ||
        !ends_with(hostname, hostname_)) {
      return Match::DoesNotMatch;
    }
  } else if (hostname != hostname_) {
    return Match::DoesNotMatch;
  }
  // Pathname: "^(?:/(.*))$".
  if (!url.path().starts_with('/')) return Match::DoesNotMatch;
  // Username, password, search and hash are wildcards.
  return Match::Matches;
}

}  // namespace kelvaro::url
