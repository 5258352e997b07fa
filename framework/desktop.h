// What a window shows of itself on the desktop beyond its contents: a badge over its icon, a
// request for the user's attention, and the outline it is cut to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/window.h"

namespace kelvaro::framework {

// A 32 x 32 picture, 4 bytes per pixel (red, green, blue, alpha; alpha not premultiplied),
// rows from top to bottom.
struct OverlayImage {
  static constexpr int kSide = 32;
  static constexpr std::size_t kBytes = std::size_t{kSide} * kSide * 4;
  std::array<std::uint8_t, kBytes> rgba{};
  friend bool operator==(const OverlayImage&, const OverlayImage&) = default;
};

// A window's badge: the picture over its icon, and the unread count it stands for, which docks
// that show numbers put beside the application's icon.
struct TaskbarBadge {
  OverlayImage image;
  std::uint32_t count = 0;
  friend bool operator==(const TaskbarBadge&, const TaskbarBadge&) = default;
};

// Informational: the window's entry asks for the user until the window gets the focus.
// Critical asks the same way on this desktop; the desktop shows no stronger form.
enum class AttentionKind : std::uint8_t { Informational, Critical };

// The part of a window that stays: the union of `rects`, in physical pixels relative to the
// top-left corner of its inner area; an empty list leaves nothing of the window visible. When the
// rectangles trace the inner area with its corners rounded by an ellipse of `corner_ellipse`
// pixels across, desktops that blend edges by transparency draw that outline smoothly instead;
// 0 for any other outline.
struct WindowShape {
  std::vector<PhysicalBounds> rects;
  std::int32_t corner_ellipse = 0;
  friend bool operator==(const WindowShape&, const WindowShape&) = default;
};

}  // namespace kelvaro::framework
