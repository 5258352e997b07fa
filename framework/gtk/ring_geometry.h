// Where the resize ring of an undecorated window lies and which edge a press in it moves:
// plain arithmetic in the window's logical pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kelvaro::framework::gtk {

// As thick as a desktop window frame: 5 logical pixels.
inline constexpr int kRingThickness = 5;
// Along each edge, this far from a corner a press takes the corner.
inline constexpr int kRingCornerLength = 16;

enum class RingEdge : std::uint8_t {
  NorthWest,
  North,
  NorthEast,
  West,
  East,
  SouthWest,
  South,
  SouthEast
};

struct RingRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const RingRect&, const RingRect&) = default;
};

// The four strips along the edges: top and bottom over the full width, left and right between
// them. A window smaller than two thicknesses gets strips of no size where nothing fits.
std::array<RingRect, 4> ring_strips(int width, int height, int thickness);

// The edge or corner a point belongs to, or none inside the ring (and outside the window).
std::optional<RingEdge> ring_edge_at(int width, int height, int thickness, int corner, int x,
                                     int y);

}  // namespace kelvaro::framework::gtk
