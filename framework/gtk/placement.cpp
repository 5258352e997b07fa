/*
 * Arithmetic on rectangles, one axis at a time: fit_size and move_inside treat widths and heights
 * separately, centre_in builds on move_inside, and tiled_in classifies each axis with span_of and
 * then combines the two answers.
 */
#include "framework/gtk/placement.h"

#include <algorithm>

namespace kelvaro::framework::gtk {

namespace {

// The minimum is applied last, so it wins: length 1200, room 1000, minimum 1100 gives 1100.
std::int32_t fit_length(std::int32_t length, std::int32_t room, std::int32_t minimum) {
  return std::max(std::min(length, room), minimum);
}

// The start that keeps [start, start + length) inside [area, area + room), or the area's start
// when it cannot fit.
std::int32_t move_start(std::int32_t start, std::int32_t length, std::int32_t area,
                        std::int32_t room) {
  // Computed in 64 bits so that area plus room cannot overflow. Area 0, room 1000, length 300,
  // start 900: last is 700, and the start is clamped to 700.
  const std::int64_t last = std::int64_t{area} + room - length;
  if (last < area) return area;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(start, area, last));
}

enum class Span : std::uint8_t { Whole, FirstHalf, SecondHalf, Other };

// One pixel either way, so both halves of an odd room count: in a room of 1001 the middle is 500,
// and a half ending at 500 or 501 is accepted.
bool at(std::int64_t edge, std::int64_t line) { return edge >= line - 1 && edge <= line + 1; }

// Where [start, start + length) lies along [area, area + room).
Span span_of(std::int32_t start, std::int32_t length, std::int32_t area, std::int32_t room) {
  const std::int64_t first = start, last = std::int64_t{start} + length;
  const std::int64_t begin = area, middle = area + std::int64_t{room} / 2,
                     end = area + std::int64_t{room};
  // With a room of two or less, the begin, middle and end lines are all within a pixel of one
  // another, so no span can be told apart from another.
  if (room <= 2 || length <= 0) return Span::Other;
  if (at(first, begin) && at(last, end)) return Span::Whole;
  if (at(first, begin) && at(last, middle)) return Span::FirstHalf;
  if (at(first, middle) && at(last, end)) return Span::SecondHalf;
  return Span::Other;
}

}  // namespace

ScreenSize fit_size(ScreenSize size, const ScreenRect& work_area, ScreenSize minimum) {
  return {fit_length(size.width, work_area.width, minimum.width),
          fit_length(size.height, work_area.height, minimum.height)};
}

ScreenRect move_inside(const ScreenRect& window, const ScreenRect& work_area) {
  return {move_start(window.x, window.width, work_area.x, work_area.width),
          move_start(window.y, window.height, work_area.y, work_area.height), window.width,
          window.height};
}

ScreenRect centre_in(ScreenSize size, const ScreenRect& work_area) {
  // A size larger than the area gives a negative offset here; move_inside then puts the window at
  // the area's start.
  const ScreenRect middle{work_area.x + (work_area.width - size.width) / 2,
                          work_area.y + (work_area.height - size.height) / 2, size.width,
                          size.height};
  return move_inside(middle, work_area);
}

bool tiled_in(const ScreenRect& window, const ScreenRect& work_area) {
  const Span across = span_of(window.x, window.width, work_area.x, work_area.width);
  const Span down = span_of(window.y, window.height, work_area.y, work_area.height);
  // A half needs Whole on one axis and a half on the other; a quarter needs a half on both axes.
  if (across == Span::Other || down == Span::Other) return false;
  return !(across == Span::Whole && down == Span::Whole);
}

}  // namespace kelvaro::framework::gtk
