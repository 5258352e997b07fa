// Page zoom: the ladder of levels a browser steps through, and how wheel turns become steps.
#pragma once

#include <array>

namespace kelvaro::framework::gtk {

inline constexpr std::array<double, 17> kZoomLadder = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8,
                                                       0.9,  1.0,     1.1, 1.25,    1.5,  1.75,
                                                       2.0,  2.5,     3.0, 4.0,     5.0};
inline constexpr double kZoomReset = 1.0;

// The next level of the ladder above (in) or below (out) the level; the ends stay where they are.
// A level between two steps goes to the nearer one in that direction.
double zoom_in(double level);
double zoom_out(double level);

// Smooth wheel deltas add up; every whole unit is one step (negative: towards the user, up).
// Turning the other way drops what was left over.
class WheelSteps {
 public:
  int add(double delta);

 private:
  double pending_ = 0;
};

}  // namespace kelvaro::framework::gtk
