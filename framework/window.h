// Windows: their settings, sizes in logical and physical pixels, and their events.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvaro::framework {

// A two-way setting, named at call sites instead of a bare true/false.
enum class Toggle : std::uint8_t { Off, On };

// Colour with 8-bit channels; alpha 255 is opaque.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Logical pixels are what the desktop's scale turns into physical (device) pixels.
struct LogicalSize {
  double width = 0, height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};
struct LogicalPosition {
  double x = 0, y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};
struct LogicalBounds {
  LogicalPosition position;
  LogicalSize size;
  friend bool operator==(const LogicalBounds&, const LogicalBounds&) = default;
};
struct PhysicalBounds {
  PhysicalPosition position;
  PhysicalSize size;
  friend bool operator==(const PhysicalBounds&, const PhysicalBounds&) = default;
};

// Everything a window is built with. Defaults: a visible, decorated, resizable window of
// 800 x 600 centred on the screen, with a taskbar entry, that takes the focus when shown.
struct WindowSettings {
  std::string label;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  Toggle visible = Toggle::On;
  Toggle decorations = Toggle::On;  // the system's title bar and frame
  // Without decorations: a soft shadow around the window where the desktop composites.
  Toggle shadow = Toggle::On;
  std::optional<Rgba> background;
  std::optional<LogicalPosition> position;  // none: centred on the screen
  std::optional<std::string> owner;         // label of the window that owns this one
  Toggle taskbar_entry = Toggle::On;
  Toggle resizable = Toggle::On;
  Toggle minimizable = Toggle::On;
  Toggle maximizable = Toggle::On;
  Toggle takes_focus = Toggle::On;
};

enum class WindowEventKind : std::uint8_t {
  Resized,       // size: the new inner size
  StateChanged,  // maximised, fullscreen, minimised or tiled changed, whatever the size did
  ScaleChanged,  // scale: the new scale factor
  Focused,       // focused: gained (On) or lost (Off)
  Destroyed,
  Moved,           // position: the new outer position
  CloseRequested,  // never prevented: the window closes after its listeners ran
  ThemeChanged,
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Resized;
  PhysicalSize size{};
  PhysicalPosition position{};
  double scale = 1.0;
  Toggle focused = Toggle::Off;
};

// Called on the event-loop thread with the label of the window the event belongs to.
using WindowEventListener = std::function<void(const std::string& window, const WindowEvent&)>;

}  // namespace kelvaro::framework
