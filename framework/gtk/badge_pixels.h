// Pixel arithmetic of the badge laid over a window's icon: plain functions on RGBA buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/desktop.h"

namespace kelvaro::framework::gtk {

// An image of 4 bytes per pixel (red, green, blue, alpha; alpha not premultiplied), rows from
// top to bottom with nothing between them.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  static RgbaImage transparent(int width, int height);
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

RgbaImage to_image(const OverlayImage& badge);

// Resampled by area: each new pixel averages what it covers of the old ones, weighted by alpha,
// so transparent pixels never darken the colours next to them.
RgbaImage scale_image(const RgbaImage& image, int width, int height);

// The icon with the badge, scaled to half the icon's shorter side, over its bottom-right
// corner (source over destination).
RgbaImage composite_badge(const RgbaImage& icon, const OverlayImage& badge);

}  // namespace kelvaro::framework::gtk
