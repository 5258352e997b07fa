#include "src/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "src/frame.h"
#include "src/labels.h"
#include "src/lib.h"

namespace kelvaro::shell {

// --- Arithmetic -----------------------------------------------------------------------------

namespace {

template <class Int>
Int to_pixels(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);  // halves away from zero
  if (rounded <= static_cast<double>(std::numeric_limits<Int>::min())) {
    return std::numeric_limits<Int>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) {
    return std::numeric_limits<Int>::max();
  }
  return static_cast<Int>(rounded);
}

std::int32_t position_of(std::uint32_t pixels) {
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(pixels, std::numeric_limits<std::int32_t>::max()));
}

// How far the outline stands in from each side on a row: the first pixel column whose centre
// lies inside the corner ellipse of radius r, for a row whose centre is dy above or below
// the ellipse's centre.
std::uint32_t row_inset(double r, double dy) {
  if (dy <= 0.0) return 0;
  const double dx = std::sqrt(std::max(0.0, r * r - dy * dy));
  return static_cast<std::uint32_t>(std::max(0.0, std::ceil(r - dx - 0.5)));
}

}  // namespace

std::uint32_t to_pixels_u32(double value) { return to_pixels<std::uint32_t>(value); }
std::int32_t to_pixels_i32(double value) { return to_pixels<std::int32_t>(value); }

WindowSplit split_window(fw::PhysicalSize inner, double scale) {
  const std::uint32_t bar_height = std::min(to_pixels_u32(scale * kTitleBarHeight), inner.height);
  return WindowSplit{
      .bar = {{0, 0}, {inner.width, bar_height}},
      .page = {{0, position_of(bar_height)}, {inner.width, inner.height - bar_height}},
  };
}

std::int32_t corner_ellipse(double scale) { return to_pixels_i32(scale * kCornerEllipse); }

fw::WindowShape rounded_rectangle(std::uint32_t width, std::uint32_t height, std::int32_t ellipse) {
  fw::WindowShape shape;
  if (width == 0 || height == 0) return shape;
  const std::uint32_t diameter = std::min(
      {static_cast<std::uint32_t>(std::max(ellipse, 0)), width, height});
  shape.corner_ellipse = static_cast<std::int32_t>(diameter);
  const double r = diameter / 2.0;
  const auto inset_of = [&](std::uint32_t row) {
    const double dy = r - (std::min(row, height - 1 - row) + 0.5);
    return std::min(row_inset(r, dy), width / 2);
  };
  for (std::uint32_t y = 0; y < height;) {
    // One rectangle for the run of rows that share this row's inset.
    const std::uint32_t inset = inset_of(y);
    std::uint32_t end = y + 1;
    while (end < height && inset_of(end) == inset) ++end;
    if (width > 2 * inset) {
      shape.rects.push_back({{position_of(inset), position_of(y)}, {width - 2 * inset, end - y}});
    }
    y = end;
  }
  return shape;
}

// --- Window operations ----------------------------------------------------------------------

bool is_windows_11() {
  // No Linux window manager rounds an undecorated window for us: the shell cuts the shape itself.
  return false;
}

bool is_maximized(fw::App& app, std::string_view window) {
  return app.window_is_maximized(window).value_or(false);
}

void layout(fw::App& app, std::string_view window) {
  // The size and scale; without either nothing moves.
  const auto inner = app.window_inner_size(window);
  if (!inner) return;
  const auto scale = app.window_scale_factor(window);
  if (!scale) return;
  const WindowSplit split = split_window(inner.value(), scale.value());
  // Each web view that exists, the other one regardless.
  if (const auto bar = app.get_webview(bar_label(window))) {
    app.set_webview_bounds(*bar, split.bar).ignore();
  }
  if (const auto page = app.get_webview(page_label(window))) {
    app.set_webview_bounds(*page, split.page).ignore();
  }
}

namespace {

// The inner area reaches every edge of the monitor's full geometry (panels included, not just
// the work area). Where the display keeps the window's place to itself (Wayland), a window as
// large as its monitor covers it. A failing size or monitor query counts as not covering.
bool covers_monitor(fw::App& app, std::string_view window) {
  const auto monitor = app.window_monitor_bounds(window);
  if (!monitor) return false;
  const auto origin = app.window_inner_position(window);
  const auto inner = app.window_inner_size(window);
  if (!inner) return false;
  const fw::PhysicalBounds& m = monitor.value();
  const fw::PhysicalSize& size = inner.value();
  if (!origin) return size.width >= m.size.width && size.height >= m.size.height;
  const std::int64_t left = origin.value().x, top = origin.value().y;
  return left <= m.position.x && top <= m.position.y &&
         left + size.width >= std::int64_t{m.position.x} + m.size.width &&
         top + size.height >= std::int64_t{m.position.y} + m.size.height;
}

// Maximised, fullscreen or covering its monitor: the window keeps its plain rectangle.
bool fills_monitor(fw::App& app, std::string_view window) {
  return is_maximized(app, window) || app.window_is_fullscreen(window).value_or(false) ||
         covers_monitor(app, window);
}

void cut_to_rounded_rectangle(fw::App& app, std::string_view window, double scale) {
  const auto inner = app.window_inner_size(window);
  if (!inner) return;
  app.set_window_shape(window, rounded_rectangle(inner.value().width, inner.value().height,
                                                 corner_ellipse(scale)))
      .ignore();
}

}  // namespace

void round_corners(fw::App& app, std::string_view window) {
  // A minimised window keeps its shape.
  if (app.window_is_minimized(window).value_or(false)) return;
  const auto scale = app.window_scale_factor(window);
  if (!scale) return;
  // The plain rectangle while the window fills its monitor, else the rounded one.
  if (!is_windows_11()) {
    if (fills_monitor(app, window)) {
      app.set_window_shape(window, std::nullopt).ignore();
    } else {
      cut_to_rounded_rectangle(app, window, scale.value());
    }
  }
  // The ring follows the new shape.
  if (app.window_is_resizable(window).value_or(false)) trim_resize_border(app, window);
}

void trim_resize_border(fw::App& app, std::string_view window) {
  if (is_windows_11()) return;
  app.refresh_resize_ring(window).ignore();
}

void refresh_resize_border(fw::App& app, std::string_view window) {
  trim_resize_border(app, window);
}

void on_window_event(fw::App& app, const std::string& window, const fw::WindowEvent& event) {
  switch (event.kind) {
    case fw::WindowEventKind::Resized:
    case fw::WindowEventKind::StateChanged:
    case fw::WindowEventKind::ScaleChanged: {
      // Every query and change of the window comes before Frames is locked.
      layout(app, window);
      const bool maximized = is_maximized(app, window);
      const bool fullscreen = app.window_is_fullscreen(window).value_or(false);
      round_corners(app, window);
      app.state<Frames>().update(app, window, [&](FrameState& entry) {
        entry.maximized = maximized;
        entry.fullscreen = fullscreen;
      });
      return;
    }
    case fw::WindowEventKind::Focused: {
      const bool focused = event.focused == fw::Toggle::On;
      if (focused) trim_resize_border(app, window);
      app.state<Frames>().update(app, window, [&](FrameState& entry) { entry.focused = focused; });
      return;
    }
    case fw::WindowEventKind::Destroyed: app.state<Frames>().forget(window); return;
    case fw::WindowEventKind::Moved:
    case fw::WindowEventKind::CloseRequested:
    case fw::WindowEventKind::ThemeChanged: return;
  }
}

}  // namespace kelvaro::shell
