// Versions by Semantic Versioning 2.0.0: the package version is fixed text, parsed once so that
// the framework can report its numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // the text after "-", empty when there is none
  std::string build;        // the text after "+", empty when there is none

  bool operator==(const SemVer&) const = default;
};

// https://semver.org/spec/v2.0.0.html: "MAJOR.MINOR.PATCH", an optional "-" and dot-separated
// pre-release identifiers, an optional "+" and dot-separated build identifiers.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace kelvaro::config
