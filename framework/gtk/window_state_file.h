// The window-state file: what is kept of each window, its text form, and whether a saved place
// can still be reached on the monitors there are now. No toolkit in here.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace kelvaro::framework::gtk {

// A window as it was left, in logical pixels. Size and position are those of the window when
// neither maximised nor fullscreen, so leaving either state returns to them.
struct SavedWindow {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(const SavedWindow&, const SavedWindow&) = default;
};

// Keyed by window label.
using SavedWindows = std::map<std::string, SavedWindow, std::less<>>;

// Text that is not a JSON object gives no windows; an entry with a field missing, of the wrong
// type or out of range is left out, and the others are kept.
SavedWindows parse_window_states(std::string_view text);
std::string serialise_window_states(const SavedWindows& windows);

struct ScreenRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

enum class Placement : std::uint8_t { Reachable, OffScreen };

// A saved place is reachable when enough of the window's top band (where its title bar is)
// shows on one monitor to take hold of it.
Placement placement_of(const ScreenRect& window, std::span<const ScreenRect> monitors);

}  // namespace kelvaro::framework::gtk
