/*
 * Reads GDK monitors into plain Monitor values of full geometry and work area, and picks one of
 * them in three ways: the display's primary monitor with monitor 0 as fallback, the monitor GDK
 * places a window on, or the monitor with the largest overlap with a rectangle. monitor_showing
 * builds on monitors_of and overlap_area. Nothing is cached, so each call queries GDK afresh.
 */
#include "framework/gtk/monitors.h"

#include <algorithm>
#include <cstdint>

namespace kelvaro::framework::gtk {

namespace {

ScreenRect to_rect(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

Monitor describe(GdkMonitor* monitor) {
  GdkRectangle geometry{}, work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  return {to_rect(geometry), to_rect(work_area)};
}

// Edges are summed in 64 bits so x + width cannot overflow int. For example, a at x 0 width 100
// and b at x 60 width 100 give across = min(100, 160) − 60 = 40.
std::int64_t overlap_area(const ScreenRect& a, const ScreenRect& b) {
  const std::int64_t across = std::min<std::int64_t>(std::int64_t{a.x} + a.width,
                                                     std::int64_t{b.x} + b.width) -
                              std::max(a.x, b.x);
  const std::int64_t down = std::min<std::int64_t>(std::int64_t{a.y} + a.height,
                                                   std::int64_t{b.y} + b.height) -
                            std::max(a.y, b.y);
  // Rectangles that only touch or lie apart give a side of zero or less and count as 0.
  return across > 0 && down > 0 ? across * down : 0;
}

}  // namespace

std::vector<Monitor> monitors_of(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) monitors.push_back(describe(gdk_display_get_monitor(display, i)));
  return monitors;
}

std::optional<Monitor> primary_monitor(GdkDisplay* display) {
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

std::optional<Monitor> monitor_of(GdkWindow* window) {
  if (window == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

std::optional<Monitor> monitor_showing(GdkDisplay* display, const ScreenRect& rect) {
  std::optional<Monitor> best;
  std::int64_t best_area = 0;
  for (const Monitor& monitor : monitors_of(display)) {
    const std::int64_t area = overlap_area(rect, monitor.geometry);
    // Strict > keeps the earlier monitor on a tie, and a rectangle that overlaps no monitor leaves
    // best empty.
    if (area > best_area) {
      best = monitor;
      best_area = area;
    }
  }
  return best;
}

}  // namespace kelvaro::framework::gtk
