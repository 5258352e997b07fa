/*
 * Reads and writes the saved window states as one JSON object keyed by window label, and checks
 * whether a saved rectangle still shows enough of its top band on some monitor. Parsing goes entry
 * by entry through read_entry, which takes each field through integer_field or bool_field and
 * drops the whole entry if any field fails, so a bad entry never spoils the good ones. Serialising
 * writes all eight fields of every window under its label, so a file written here reads back in
 * full. placement_of works on plain rectangles and does its sums in 64 bits.
 */
#include "framework/gtk/window_state_file.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace kelvaro::framework::gtk {

namespace {

using nlohmann::json;

// Coordinates beyond what X11 and the toolkit can express are corrupt, not a place.
constexpr std::int64_t kCoordinateLimit = 32767;
// How much of the window's top band (where a title bar is) must show on one monitor for its
// saved place to count: enough to take hold of it and drag it back.
constexpr std::int32_t kTopBand = 40;
// At most this much of the band's width must show, so a window narrower than 64 needs its whole
// width on the monitor.
constexpr std::int32_t kGrabWidth = 64;
// At most this much of the band's depth must show; a band shorter than 8 must show in full.
constexpr std::int32_t kGrabDepth = 8;

// Gives the field only when it is present, an integer JSON number and within [low, high]; a float
// such as 3.0, a string or a bool gives nothing. Callers keep the bounds inside int32, so the
// final cast keeps the value.
std::optional<std::int32_t> integer_field(const json& entry, const char* name, std::int64_t low,
                                          std::int64_t high) {
  auto it = entry.find(name);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned number above int64's maximum is clamped to that maximum first, so it fails the
  // range check instead of wrapping: 2^64-1 becomes 2^63-1, which is above 32767.
  const std::int64_t value = it->is_number_unsigned()
                                 ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                       it->get<std::uint64_t>(),
                                       std::numeric_limits<std::int64_t>::max()))
                                 : it->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<bool> bool_field(const json& entry, const char* name) {
  auto it = entry.find(name);
  if (it == entry.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Width and height must be at least 1, so a zero-size window is never restored.
std::optional<SavedWindow> read_entry(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto x = integer_field(entry, "x", -kCoordinateLimit, kCoordinateLimit);
  const auto y = integer_field(entry, "y", -kCoordinateLimit, kCoordinateLimit);
  const auto width = integer_field(entry, "width", 1, kCoordinateLimit);
  const auto height = integer_field(entry, "height", 1, kCoordinateLimit);
  const auto maximized = bool_field(entry, "maximized");
  const auto visible = bool_field(entry, "visible");
  const auto decorated = bool_field(entry, "decorated");
  const auto fullscreen = bool_field(entry, "fullscreen");
  if (!x || !y || !width || !height || !maximized || !visible || !decorated || !fullscreen) {
    return std::nullopt;
  }
  return SavedWindow{*x, *y, *width, *height, *maximized, *visible, *decorated, *fullscreen};
}

// Length of the stretch two intervals share on one axis, zero when they do not meet: [0,100) and
// [90,200) share 10. The 64-bit arguments keep start plus length from overflowing for int32 input.
std::int64_t overlap(std::int64_t a_start, std::int64_t a_length, std::int64_t b_start,
                     std::int64_t b_length) {
  return std::max<std::int64_t>(
      0, std::min(a_start + a_length, b_start + b_length) - std::max(a_start, b_start));
}

}  // namespace

SavedWindows parse_window_states(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value rather than throwing; that value
  // is not an object, so the map comes back empty.
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  SavedWindows windows;
  if (!document.is_object()) return windows;
  for (const auto& [label, entry] : document.items()) {
    if (auto window = read_entry(entry)) windows.emplace(label, *window);
  }
  return windows;
}

std::string serialise_window_states(const SavedWindows& windows) {
  json document = json::object();
  for (const auto& [label, w] : windows) {
    document[label] = {{"x", w.x},
                       {"y", w.y},
                       {"width", w.width},
                       {"height", w.height},
                       {"maximized", w.maximized},
                       {"visible", w.visible},
                       {"decorated", w.decorated},
                       {"fullscreen", w.fullscreen}};
  }
  // Indented by two spaces, ending in a newline; invalid UTF-8 in a label is replaced rather than
  // thrown on.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Example: a 1000x600 window at (-980, 10) on a monitor at (0, 0, 1920, 1080) has band 40,
// need_width 64 and need_depth 8; it overlaps across by only 20, so it is OffScreen.
Placement placement_of(const ScreenRect& window, std::span<const ScreenRect> monitors) {
  const std::int64_t band = std::min(kTopBand, window.height);
  const std::int64_t need_width = std::min(kGrabWidth, window.width);
  const std::int64_t need_depth = std::min<std::int64_t>(kGrabDepth, band);
  // A window with zero or negative width or height is never reachable.
  if (need_width <= 0 || need_depth <= 0) return Placement::OffScreen;
  // Each monitor is tested alone: a band split across two monitors with too little on each counts
  // as off screen.
  for (const auto& monitor : monitors) {
    const auto across = overlap(window.x, window.width, monitor.x, monitor.width);
    const auto down = overlap(window.y, band, monitor.y, monitor.height);
    if (across >= need_width && down >= need_depth) {
      return Placement::Reachable;
    }
  }
  return Placement::OffScreen;
}

}  // namespace kelvaro::framework::gtk
