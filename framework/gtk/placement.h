// Where a window goes on the monitors there are now: its size held inside a work area (the part of
// a monitor that panels leave free) without going below its minimum, and its place moved inside.
// Plain arithmetic in logical pixels.
#pragma once

#include <cstdint>

#include "framework/gtk/window_state_file.h"

namespace kelvaro::framework::gtk {

struct ScreenSize {
  std::int32_t width = 0, height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// The size, no larger than the work area and no smaller than the minimum; where the two disagree
// the minimum wins.
ScreenSize fit_size(ScreenSize size, const ScreenRect& work_area, ScreenSize minimum);

// The window moved the least that puts it inside the work area; a window larger than the area
// keeps its top-left corner (where its title bar is) in the area's top-left corner.
ScreenRect move_inside(const ScreenRect& window, const ScreenRect& work_area);

// A window of that size in the middle of the work area.
ScreenRect centre_in(ScreenSize size, const ScreenRect& work_area);

// Whether the window is one half or one quarter of the work area: where window managers that
// tile windows without saying so put them. Each of its edges lies on an edge or on the middle
// line of the area (a pixel either way, for areas of odd size); the whole area is no tile.
bool tiled_in(const ScreenRect& window, const ScreenRect& work_area);

}  // namespace kelvaro::framework::gtk
