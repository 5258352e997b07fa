// Label patterns of the capabilities: "*" stands for any run of characters, the empty run
// included; every other character stands for itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::config {

enum class Fit { Fits, Misses };

class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view text);

  const std::string& text() const { return text_; }
  Fit fit(std::string_view label) const;

 private:
  std::string text_;
  std::vector<std::string> pieces_;  // the literal runs between the stars
};

}  // namespace kelvaro::config
