/*
 * Scales and composites RGBA buffers for the badge drawn over an icon. scale_image resamples by
 * covered area, weighting each colour by its alpha. composite_badge turns the fixed-size badge
 * into an image, scales it to half the icon's shorter side and blends it pixel by pixel, source
 * over destination, into the bottom-right corner. Offsets count 4 bytes per pixel in rows with no
 * gaps, and results are rounded and clamped to 0..255.
 */
#include "framework/gtk/badge_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kelvaro::framework::gtk {

namespace {

// offset(width, 0, height) is the size of the whole buffer, which transparent() uses to allocate
// it.
std::size_t offset(int width, int x, int y) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(x)) *
         4;
}

// Rounds first, then clamps: 255.6 rounds to 256 and is stored as 255, and -0.4 becomes 0.
std::uint8_t to_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// How much of the unit cell [cell, cell + 1) lies inside [from, to).
double overlap(int cell, double from, double to) {
  // For example, cell 2 and [1.5, 2.25): min(3, 2.25) - max(2, 1.5) = 0.25.
  return std::max(0.0, std::min<double>(cell + 1, to) - std::max<double>(cell, from));
}

// Source over destination, channels in 0..1, alpha not premultiplied on either side.
void blend_over(const std::uint8_t* source, std::uint8_t* destination) {
  const double sa = source[3] / 255.0;
  const double da = destination[3] / 255.0;
  // With sa = 0.5 over da = 1, out_alpha = 0.5 + 1 * 0.5 = 1. When both sides are fully
  // transparent it is 0, and the pixel is cleared rather than divided by zero.
  const double out_alpha = sa + da * (1 - sa);
  if (out_alpha <= 0) {
    std::fill(destination, destination + 4, std::uint8_t{0});
    return;
  }
  for (int c = 0; c < 3; ++c) {
    // Each side's colour is weighted by how much it shows through, then divided by the new alpha,
    // because neither buffer is premultiplied.
    const double colour = (source[c] * sa + destination[c] * da * (1 - sa)) / out_alpha;
    destination[c] = to_byte(colour);
  }
  destination[3] = to_byte(out_alpha * 255.0);
}

}  // namespace

RgbaImage RgbaImage::transparent(int width, int height) {
  RgbaImage image;
  image.width = std::max(0, width);
  image.height = std::max(0, height);
  // Negative sizes were clamped to 0, so they give an empty buffer.
  image.pixels.assign(offset(image.width, 0, image.height), 0);
  return image;
}

RgbaImage to_image(const OverlayImage& badge) {
  RgbaImage image;
  image.width = image.height = OverlayImage::kSide;
  image.pixels.assign(badge.rgba.begin(), badge.rgba.end());
  return image;
}

RgbaImage scale_image(const RgbaImage& image, int width, int height) {
  RgbaImage out = RgbaImage::transparent(width, height);
  if (image.width <= 0 || image.height <= 0 || out.width == 0 || out.height == 0) return out;
  // Source pixels per output pixel: scaling 32 to 16 gives 2, so each output pixel covers a 2x2
  // block; scaling 2 to 4 gives 0.5, half a source pixel.
  const double step_x = static_cast<double>(image.width) / out.width;
  const double step_y = static_cast<double>(image.height) / out.height;
  for (int y = 0; y < out.height; ++y) {
    const double top = y * step_y, bottom = (y + 1) * step_y;
    for (int x = 0; x < out.width; ++x) {
      const double left = x * step_x, right = (x + 1) * step_x;
      double area = 0, alpha = 0, colour[3] = {0, 0, 0};
      // Rows run from the floor of top to the ceiling of bottom, capped at the height, so rounding
      // in the steps never reads past the last row.
      for (int sy = static_cast<int>(top); sy < std::min<double>(image.height, std::ceil(bottom));
           ++sy) {
        const double wy = overlap(sy, top, bottom);
        for (int sx = static_cast<int>(left); sx < std::min<double>(image.width, std::ceil(right));
             ++sx) {
          const double weight = wy * overlap(sx, left, right);
          const std::uint8_t* p = &image.pixels[offset(image.width, sx, sy)];
          const double a = weight * p[3];
          area += weight;
          alpha += a;
          for (int c = 0; c < 3; ++c) colour[c] += a * p[c];
        }
      }
      std::uint8_t* q = &out.pixels[offset(out.width, x, y)];
      // Colour is divided by the summed alpha, giving an alpha-weighted mean, and alpha by the
      // covered area, giving the mean opacity. A region with no opacity stays zero.
      if (area <= 0 || alpha <= 0) continue;  // stays transparent
      for (int c = 0; c < 3; ++c) q[c] = to_byte(colour[c] / alpha);
      q[3] = to_byte(alpha / area);
    }
  }
  return out;
}

RgbaImage composite_badge(const RgbaImage& icon, const OverlayImage& badge) {
  RgbaImage out = icon;
  // A 48x32 icon gets a 16-pixel badge placed at (32, 16); the side is never below 1.
  const int side = std::max(1, std::min(icon.width, icon.height) / 2);
  if (icon.width <= 0 || icon.height <= 0) return out;
  const RgbaImage small = scale_image(to_image(badge), side, side);
  const int left = icon.width - side, top = icon.height - side;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      blend_over(&small.pixels[offset(side, x, y)],
                 &out.pixels[offset(out.width, left + x, top + y)]);
    }
  }
  return out;
}

}  // namespace kelvaro::framework::gtk
