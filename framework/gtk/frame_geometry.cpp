#include "framework/gtk/frame_geometry.h"

#include <algorithm>

namespace kelvaro::framework::gtk {

namespace {
constexpr int kStops = 8;
}  // namespace

double shadow_opacity(double distance, double reach) {
  if (!(reach > 0)) return 0;
  const double t = std::clamp(distance / reach, 0.0, 1.0);
  // Quadratic ease-out: dark near the window, a long soft tail.
  return kShadowOpacity * (1 - t) * (1 - t);
}

std::vector<ShadowStop> shadow_stops() {
  std::vector<ShadowStop> stops;
  for (int i = 0; i <= kStops; ++i) {
    const double offset = static_cast<double>(i) / kStops;
    stops.push_back({offset, shadow_opacity(offset, 1.0)});
  }
  return stops;
}

}  // namespace kelvaro::framework::gtk
