/*
 * Moves a zoom level along kZoomLadder, and folds fractional wheel deltas into whole steps,
 * keeping the remainder in WheelSteps between calls.
 */
#include "framework/gtk/zoom_steps.h"

#include <cmath>

namespace kelvaro::framework::gtk {

namespace {
constexpr double kSame = 1e-6;  // levels closer than this count as the same step
}

double zoom_in(double level) {
  for (double step : kZoomLadder) {
    if (step > level + kSame) return step;
  }
  return kZoomLadder.back();
}

double zoom_out(double level) {
  for (auto it = kZoomLadder.rbegin(); it != kZoomLadder.rend(); ++it) {
    if (*it < level - kSame) return *it;
  }
  return kZoomLadder.front();
}

int WheelSteps::add(double delta) {
  // A delta against the pending sign drops the remainder: pending 0.7 followed by -0.3 leaves
  // -0.3, not 0.4.
  if (delta * pending_ < 0) pending_ = 0;
  pending_ += delta;
  const double whole = std::trunc(pending_);
  pending_ -= whole;
  return static_cast<int>(whole);
}

}  // namespace kelvaro::framework::gtk
