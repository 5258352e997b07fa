// The composited frame of an undecorated window as plain numbers, in logical pixels: the
// transparent margin its shadow is drawn in, and how dark that shadow is at each distance.
#pragma once

#include <vector>

namespace kelvaro::framework::gtk {

// Around the window on every side while the desktop composites and the window is in its normal
// state; the same on all sides, so a window centred with its margin is centred.
inline constexpr int kShadowMargin = 16;
// The shadow lies this much lower than the window, as under a light from above, and reaches
// out to the margin's edge below it.
inline constexpr int kShadowDrop = 2;
inline constexpr int kShadowReach = kShadowMargin - kShadowDrop;
// The shadow's opacity right at the window's outline.
inline constexpr double kShadowOpacity = 0.32;

// The shadow's opacity at `distance` outside the outline: kShadowOpacity at the outline and
// inside it, easing to nothing at `reach` and beyond.
double shadow_opacity(double distance, double reach);

struct ShadowStop {
  double offset = 0;  // 0 at the outline, 1 at the reach
  double opacity = 0;
  friend bool operator==(const ShadowStop&, const ShadowStop&) = default;
};

// The fall-off as gradient stops from the outline outwards, close enough that the gradient
// between them follows shadow_opacity to within a hundredth.
std::vector<ShadowStop> shadow_stops();

}  // namespace kelvaro::framework::gtk
