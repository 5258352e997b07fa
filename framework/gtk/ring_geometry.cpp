/*
 * Geometry of a window's resize ring: ring_strips gives the four edge strips, and ring_edge_at
 * maps a point inside the window to the edge or corner that a press there moves.
 */
#include "framework/gtk/ring_geometry.h"

#include <algorithm>

namespace kelvaro::framework::gtk {

std::array<RingRect, 4> ring_strips(int width, int height, int thickness) {
  const int w = std::max(0, width), h = std::max(0, height);
  const int across = std::min(std::max(0, thickness), h);  // top and bottom strips
  const int side = std::min(std::max(0, thickness), w);    // left and right strips
  // Height 8, thickness 5: across is 5, the bottom strip starts at 3 and overlaps the top one, and
  // between is 0.
  const int between = std::max(0, h - 2 * across);
  return {{
      {0, 0, w, across},
      {0, std::max(0, h - across), w, across},
      {0, across, side, between},
      {std::max(0, w - side), across, side, between},
  }};
}

std::optional<RingEdge> ring_edge_at(int width, int height, int thickness, int corner, int x,
                                     int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool top = y < thickness, bottom = y >= height - thickness;
  const bool left = x < thickness, right = x >= width - thickness;
  // Corners reach at least as far as the ring's thickness. Width 200, thickness 5, corner 16: (10,
  // 2) is NorthWest, (100, 2) is North, and (2, 10) is NorthWest.
  const int reach = std::max(corner, thickness);
  if (top || bottom) {
    if (x < reach) return top ? RingEdge::NorthWest : RingEdge::SouthWest;
    if (x >= width - reach) return top ? RingEdge::NorthEast : RingEdge::SouthEast;
    return top ? RingEdge::North : RingEdge::South;
  }
  if (left || right) {
    if (y < reach) return left ? RingEdge::NorthWest : RingEdge::NorthEast;
    if (y >= height - reach) return left ? RingEdge::SouthWest : RingEdge::SouthEast;
    return left ? RingEdge::West : RingEdge::East;
  }
  return std::nullopt;
}

}  // namespace kelvaro::framework::gtk
