// The monitors GDK knows, in logical pixels: their full geometry and their work areas.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "framework/gtk/window_state_file.h"

namespace kelvaro::framework::gtk {

struct Monitor {
  ScreenRect geometry;
  ScreenRect work_area;  // the geometry less the panels; the geometry itself where none is known
};

std::vector<Monitor> monitors_of(GdkDisplay* display);

// Where a window without a place of its own opens: the primary monitor, else the first.
std::optional<Monitor> primary_monitor(GdkDisplay* display);

// The monitor the toolkit says the window is on; none before the window is realized.
std::optional<Monitor> monitor_of(GdkWindow* window);

// The monitor that shows most of the rectangle; none when it is on no monitor.
std::optional<Monitor> monitor_showing(GdkDisplay* display, const ScreenRect& rect);

}  // namespace kelvaro::framework::gtk
