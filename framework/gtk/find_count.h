// Which match of a find in the page is the current one, and how the find bar says it: «۳ از ۱۲».
#pragma once

#include <string>

namespace kelvaro::framework::gtk {

// Up to this many matches are counted; more are shown as this many and a plus.
inline constexpr unsigned kMostMatchesCounted = 1000;

// The engine tells how many matches there are but not which one it selected, so the position is
// followed here: a new search starts at the first match in the page, and next and previous step
// through them, wrapping around at either end as the engine does.
class FindPosition {
 public:
  // A new search found `count` matches (0: none); the first is the current one.
  void searched(unsigned count);
  // A step found the next or previous match. The engine counts the matches only for a search, so
  // the count stays the search's.
  void stepped_next();
  void stepped_previous();
  void clear() { *this = {}; }

  unsigned index() const { return index_; }  // from 1; 0 while there is no match
  unsigned count() const { return count_; }

 private:
  unsigned index_ = 0;
  unsigned count_ = 0;
};

// A number in Persian digits.
std::string persian_number(unsigned number);

// "۳ از ۱۲": the current match of all of them; a count past kMostMatchesCounted ends with "+".
std::string match_count_text(const FindPosition& position);

}  // namespace kelvaro::framework::gtk
