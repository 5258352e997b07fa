#include "config/wildcard.h"

namespace kelvaro::config {

WildcardPattern::WildcardPattern(std::string_view text) : text_(text) {
  std::size_t start = 0;
  while (true) {
    const auto star = text.find('*', start);
    pieces_.emplace_back(text.substr(start, star - start));
    if (star == std::string_view::npos) break;
    start = star + 1;
  }
}

// The first run must open the label and the last must close it; the runs between are taken
// leftmost-first, which finds a fit whenever one exists.
Fit WildcardPattern::fit(std::string_view label) const {
  const std::string_view first = pieces_.front();
  if (pieces_.size() == 1) return label == first ? Fit::Fits : Fit::Misses;
  const std::string_view last = pieces_.back();
  if (label.size() < first.size() + last.size() || !label.starts_with(first) ||
      !label.ends_with(last))
    return Fit::Misses;
  auto middle = label.substr(first.size(), label.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < pieces_.size(); ++i) {
    const auto at = middle.find(pieces_[i]);
    if (at == std::string_view::npos) return Fit::Misses;
    middle.remove_prefix(at + pieces_[i].size());
  }
  return Fit::Fits;
}

}  // namespace kelvaro::config
