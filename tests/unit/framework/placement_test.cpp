// Where windows go on the monitors there are, and the composited frame's shadow.
#include <gtest/gtest.h>

#include "framework/gtk/frame_geometry.h"
#include "framework/gtk/placement.h"

namespace gtk = kelvaro::framework::gtk;
using gtk::ScreenRect;
using gtk::ScreenSize;

TEST(Placement, SizeFitsTheWorkAreaButNeverGoesBelowTheMinimum) {
  const ScreenRect area{0, 32, 1280, 768};
  const ScreenSize minimum{380, 560};
  const struct {
    ScreenSize size, fitted;
  } cases[] = {
      {{1280, 820}, {1280, 768}},     // the first size on a short screen
      {{32767, 32767}, {1280, 768}},  // a corrupt saved size
      {{800, 600}, {800, 600}},       // fits already
      {{300, 200}, {380, 560}},       // below the minimum
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gtk::fit_size(c.size, area, minimum), c.fitted)
        << c.size.width << "x" << c.size.height;
  }
  // A work area smaller than the minimum: the minimum wins.
  EXPECT_EQ(gtk::fit_size({1280, 820}, {0, 0, 1024, 500}, minimum), (ScreenSize{1024, 560}));
}

TEST(Placement, MovingInsideTakesTheShortestWayAndKeepsTheTopLeftOfWhatCannotFit) {
  const ScreenRect area{1920, 0, 1920, 1040};  // a second monitor with a panel below
  const struct {
    const char* name;
    ScreenRect window, moved;
  } cases[] = {
      {"inside already", {2000, 100, 800, 600}, {2000, 100, 800, 600}},
      {"past the right and bottom edges", {3500, 900, 800, 600}, {3040, 440, 800, 600}},
      {"left of the monitor", {1000, 100, 800, 600}, {1920, 100, 800, 600}},
      {"above the monitor", {2000, -300, 800, 600}, {2000, 0, 800, 600}},
      {"larger than the area", {2500, 500, 2500, 1200}, {1920, 0, 2500, 1200}},
  };
  for (const auto& c : cases) {
    const ScreenRect moved = gtk::move_inside(c.window, area);
    EXPECT_EQ(moved, c.moved) << c.name << ": " << moved.x << "," << moved.y;
  }
}

TEST(Placement, CentredInTheWorkAreaOrAtItsTopLeftWhenTooLarge) {
  EXPECT_EQ(gtk::centre_in({1280, 820}, {0, 0, 1920, 1080}), (ScreenRect{320, 130, 1280, 820}));
  EXPECT_EQ(gtk::centre_in({1280, 820}, {0, 0, 1920, 1040}), (ScreenRect{320, 110, 1280, 820}));
  EXPECT_EQ(gtk::centre_in({380, 560}, {0, 0, 1024, 500}), (ScreenRect{322, 0, 380, 560}));
}

TEST(Placement, HalvesAndQuartersOfTheWorkAreaAreTiles) {
  const ScreenRect area{0, 30, 1601, 970};  // a panel above, an odd width
  const struct {
    const char* name;
    ScreenRect window;
    bool tiled;
  } cases[] = {
      {"left half", {0, 30, 800, 970}, true},
      {"right half, its odd pixel included", {800, 30, 801, 970}, true},
      {"top half", {0, 30, 1601, 485}, true},
      {"bottom-right quarter", {801, 515, 800, 485}, true},
      {"the whole work area", {0, 30, 1601, 970}, false},
      {"the whole monitor, panel included", {0, 0, 1601, 1000}, false},
      {"a half that reaches under the panel", {0, 0, 800, 1000}, false},
      {"a normal window", {100, 100, 800, 600}, false},
      {"a left half two pixels too narrow", {0, 30, 798, 970}, false},
      {"a third", {0, 30, 534, 970}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(gtk::tiled_in(c.window, area), c.tiled) << c.name;
  // On a second monitor the halves are that monitor's.
  EXPECT_TRUE(gtk::tiled_in({2880, 0, 960, 1080}, {1920, 0, 1920, 1080}));
  EXPECT_FALSE(gtk::tiled_in({960, 0, 960, 1080}, {1920, 0, 1920, 1080}));
}

TEST(FrameShadow, DarkestAtTheOutlineAndGoneAtItsReach) {
  EXPECT_DOUBLE_EQ(gtk::shadow_opacity(-3, gtk::kShadowReach), gtk::kShadowOpacity);
  EXPECT_DOUBLE_EQ(gtk::shadow_opacity(0, gtk::kShadowReach), gtk::kShadowOpacity);
  EXPECT_EQ(gtk::shadow_opacity(gtk::kShadowReach, gtk::kShadowReach), 0);
  EXPECT_EQ(gtk::shadow_opacity(100, gtk::kShadowReach), 0);
  EXPECT_EQ(gtk::shadow_opacity(1, 0), 0);
  for (int d = 1; d <= gtk::kShadowReach; ++d) {
    EXPECT_LT(gtk::shadow_opacity(d, gtk::kShadowReach),
              gtk::shadow_opacity(d - 1, gtk::kShadowReach))
        << d;
  }
  // The shadow and its drop stay inside the margin on every side.
  EXPECT_EQ(gtk::kShadowReach + gtk::kShadowDrop, gtk::kShadowMargin);
}

TEST(FrameShadow, GradientStopsFollowTheFallOff) {
  const auto stops = gtk::shadow_stops();
  ASSERT_GE(stops.size(), 2u);
  EXPECT_EQ(stops.front(), (gtk::ShadowStop{0, gtk::kShadowOpacity}));
  EXPECT_EQ(stops.back(), (gtk::ShadowStop{1, 0}));
  // Between two stops the gradient is linear; it stays within a hundredth of the curve.
  for (std::size_t i = 1; i < stops.size(); ++i) {
    for (int k = 1; k < 10; ++k) {
      const double t = stops[i - 1].offset + (stops[i].offset - stops[i - 1].offset) * k / 10;
      const double linear = stops[i - 1].opacity +
                            (stops[i].opacity - stops[i - 1].opacity) * k / 10;
      EXPECT_NEAR(linear, gtk::shadow_opacity(t, 1.0), 0.01) << t;
    }
  }
}
