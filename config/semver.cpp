#include "config/semver.h"

#include <algorithm>
#include <limits>

namespace kelvaro::config {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view id) { return !id.empty() && std::ranges::all_of(id, is_digit); }

// A numeric identifier: "0", or digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!is_numeric(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

enum class Dotted { Valid, Invalid };

// Dot-separated identifiers of [0-9A-Za-z-], none empty; pre-release numbers take no leading zero.
enum class LeadingZeros { Allowed, Refused };

Dotted check_identifiers(std::string_view text, LeadingZeros zeros) {
  while (true) {
    const auto dot = text.find('.');
    const auto id = text.substr(0, dot);
    if (id.empty() || !std::ranges::all_of(id, is_identifier_char)) return Dotted::Invalid;
    if (zeros == LeadingZeros::Refused && is_numeric(id) && id.size() > 1 && id.front() == '0')
      return Dotted::Invalid;
    if (dot == std::string_view::npos) return Dotted::Valid;
    text.remove_prefix(dot + 1);
  }
}

// Cuts `text` at the first `mark`, returning what follows it (none when the mark is absent).
std::optional<std::string_view> split_off(std::string_view& text, char mark) {
  const auto at = text.find(mark);
  if (at == std::string_view::npos) return std::nullopt;
  const auto rest = text.substr(at + 1);
  text = text.substr(0, at);
  return rest;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;

  // Build metadata follows the first "+"; it may itself hold "-".
  if (const auto build = split_off(text, '+')) {
    if (check_identifiers(*build, LeadingZeros::Allowed) == Dotted::Invalid) return std::nullopt;
    version.build = std::string(*build);
  }

  // The pre-release part follows the first "-" of what is left.
  if (const auto pre = split_off(text, '-')) {
    if (check_identifiers(*pre, LeadingZeros::Refused) == Dotted::Invalid) return std::nullopt;
    version.pre_release = std::string(*pre);
  }

  // Exactly three numbers remain.
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *fields[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

}  // namespace kelvaro::config
