/*
 * Keeps the current match's place from the engine's answers and turns it into Persian text.
 * searched sets the count, and the two step methods move the index within the counted range,
 * wrapping at either end.
 */
#include "framework/gtk/find_count.h"

#include <algorithm>

namespace kelvaro::framework::gtk {

void FindPosition::searched(unsigned count) {
  count_ = count;
  index_ = count > 0 ? 1 : 0;
}

void FindPosition::stepped_next() {
  if (count_ == 0) return;
  // Wraps past the last counted match: with 12 matches, index 12 goes to 1; with 1500 matches,
  // index 1000 goes to 1.
  index_ = index_ >= std::min(count_, kMostMatchesCounted) ? 1 : index_ + 1;
}

void FindPosition::stepped_previous() {
  if (count_ == 0) return;
  const unsigned last = std::min(count_, kMostMatchesCounted);
  index_ = index_ <= 1 || index_ > last ? last : index_ - 1;
}

std::string persian_number(unsigned number) {
  // U+06F0 to U+06F9, two bytes each in UTF-8: 0xDB 0xB0 + digit.
  std::string digits = std::to_string(number);
  std::string text;
  for (char digit : digits) {
    text += '\xDB';
    text += static_cast<char>(0xB0 + (digit - '0'));
  }
  return text;
}

std::string match_count_text(const FindPosition& position) {
  const unsigned count = position.count();
  std::string total = persian_number(std::min(count, kMostMatchesCounted));
  if (count > kMostMatchesCounted) total += '+';
  return persian_number(position.index()) + " از " + total;
}

}  // namespace kelvaro::framework::gtk
