// Window state: chosen windows come back as they were left, across runs. The state is restored
// when a window is built (before it is shown) and saved when it changes and when the program
// ends, in one file of the per-user configuration folder ($XDG_CONFIG_HOME/<identifier>/).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/app.h"

namespace kelvaro::framework {

// The kinds of state kept, as bits.
enum class WindowStateKind : std::uint8_t {
  Size = 1 << 0,
  Position = 1 << 1,
  Maximized = 1 << 2,
  Visible = 1 << 3,
  Decorations = 1 << 4,
  Fullscreen = 1 << 5,
};
using WindowStateKinds = std::uint8_t;
inline constexpr WindowStateKinds kAllWindowState = 0x3f;

constexpr bool has_kind(WindowStateKinds kinds, WindowStateKind kind) {
  return (kinds & static_cast<WindowStateKinds>(kind)) != 0;
}

struct WindowStateSettings {
  std::string file_name = ".window-state.json";
  WindowStateKinds kinds = kAllWindowState;
  // Which windows are kept, by label; none given: every window.
  std::function<bool(std::string_view label)> filter;
};

std::unique_ptr<Plugin> window_state(WindowStateSettings settings);

}  // namespace kelvaro::framework
