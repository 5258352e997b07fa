// The outline and inner arrangement of an application window: the title bar above the page, the
// rounded corners, the resize ring, and the window-event listener that keeps them right.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/app.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

// Width and height of the corner ellipse, in logical pixels.
inline constexpr double kCornerEllipse = 20.0;

// --- Arithmetic -----------------------------------------------------------------------------

// Rounded to the nearest integer, halves away from zero, then held inside the type's range;
// not-a-number gives 0.
std::uint32_t to_pixels_u32(double value);
std::int32_t to_pixels_i32(double value);

struct WindowSplit {
  fw::PhysicalBounds bar;
  fw::PhysicalBounds page;
};

// The title bar across the top of the inner area (40 logical pixels, never taller than the
// area) and the page below it, in physical pixels.
WindowSplit split_window(fw::PhysicalSize inner, double scale);

// The corner ellipse's width and height in physical pixels.
std::int32_t corner_ellipse(double scale);

// A width x height rectangle with corners rounded by an ellipse of `ellipse` pixels, as the
// union of rectangles: one per run of rows that share the same inset, top to bottom. A pixel
// belongs when its centre lies inside the outline. The ellipse is held to the smaller side.
fw::WindowShape rounded_rectangle(std::uint32_t width, std::uint32_t height, std::int32_t ellipse);

// --- Window operations ----------------------------------------------------------------------

// The desktop rounds no window corners on its own here, so the shell always shapes the window
// itself.
bool is_windows_11();

// Whether the window is maximised; a failing query counts as not.
bool is_maximized(fw::App& app, std::string_view window);

// The title bar and the page at their bounds for the window's size and scale.
void layout(fw::App& app, std::string_view window);

// The window cut to a rounded rectangle, or given back its full rectangle while it is maximised,
// fullscreen or covers its monitor; left alone while minimised. A resizable window's ring is then
// refreshed.
void round_corners(fw::App& app, std::string_view window);

// The resize ring laid out again and raised above the web views.
void trim_resize_border(fw::App& app, std::string_view window);

// The one-shot task a new window's builder hands to the event loop.
void refresh_resize_border(fw::App& app, std::string_view window);

// The listener of every application window: layout, shape and title-bar state follow resizes,
// changes of the maximised or fullscreen state, scale changes and focus; a destroyed window's
// record is forgotten.
void on_window_event(fw::App& app, const std::string& window, const fw::WindowEvent& event);

}  // namespace kelvaro::shell
