#include "src/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "src/frame.h"
#include "tests/unit/fake/fake_app.h"

namespace kelvaro::shell {
namespace {

using fw::testing::FakeApp;
using Calls = std::vector<std::string>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

fw::PhysicalBounds bounds(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  return {{x, y}, {w, h}};
}

// --- Arithmetic -----------------------------------------------------------------------------

TEST(Pixels, RoundHalvesAwayFromZeroAndSaturate) {
  const struct {
    double value;
    std::uint32_t u32;
    std::int32_t i32;
  } cases[] = {
      {42.5, 43, 43},
      {22.5, 23, 23},
      {42.4999, 42, 42},
      {-0.4, 0, 0},
      {-0.5, 0, -1},
      {-7.5, 0, -8},
      {kNaN, 0, 0},
      {1e300, 4294967295u, 2147483647},
      {-1e300, 0, -2147483647 - 1},
      {4294967295.4, 4294967295u, 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_pixels_u32(c.value), c.u32) << c.value;
    EXPECT_EQ(to_pixels_i32(c.value), c.i32) << c.value;
  }
}

TEST(SplitWindow, BarIsFortyLogicalPixelsAndThePageTakesTheRest) {
  const struct {
    fw::PhysicalSize inner;
    double scale;
    fw::PhysicalBounds bar, page;
  } cases[] = {
      {{1280, 820}, 1.0, bounds(0, 0, 1280, 40), bounds(0, 40, 1280, 780)},
      {{2561, 1641}, 2.0, bounds(0, 0, 2561, 80), bounds(0, 80, 2561, 1561)},
      {{1001, 800}, 1.25, bounds(0, 0, 1001, 50), bounds(0, 50, 1001, 750)},
      {{1001, 801}, 1.5, bounds(0, 0, 1001, 60), bounds(0, 60, 1001, 741)},
      {{999, 799}, 1.0625, bounds(0, 0, 999, 43), bounds(0, 43, 999, 756)},
      // The bar never grows past the window; the page is then empty.
      {{380, 30}, 1.0, bounds(0, 0, 380, 30), bounds(0, 30, 380, 0)},
      {{0, 0}, 2.0, bounds(0, 0, 0, 0), bounds(0, 0, 0, 0)},
      // A scale that makes no sense gives no bar rather than a wrapped one.
      {{640, 480}, kNaN, bounds(0, 0, 640, 0), bounds(0, 0, 640, 480)},
      {{640, 480}, -1.0, bounds(0, 0, 640, 0), bounds(0, 0, 640, 480)},
      {{640, 480}, 1e12, bounds(0, 0, 640, 480), bounds(0, 480, 640, 0)},
  };
  for (const auto& c : cases) {
    const WindowSplit split = split_window(c.inner, c.scale);
    EXPECT_EQ(split.bar, c.bar) << c.inner.width << "x" << c.inner.height << " @" << c.scale;
    EXPECT_EQ(split.page, c.page) << c.inner.width << "x" << c.inner.height << " @" << c.scale;
  }
}

TEST(CornerEllipse, IsTwentyLogicalPixelsRoundedHalfAwayFromZero) {
  const std::pair<double, std::int32_t> cases[] = {{1.0, 20}, {1.125, 23}, {1.25, 25},
                                                   {1.5, 30}, {2.0, 40},   {kNaN, 0}};
  for (const auto& [scale, ellipse] : cases) EXPECT_EQ(corner_ellipse(scale), ellipse) << scale;
}

TEST(RoundedRectangle, SmallCaseRowByRow) {
  // Radius 3: only the outermost row of each corner loses a pixel on each side.
  EXPECT_EQ(rounded_rectangle(10, 6, 6),
            (fw::WindowShape{{bounds(1, 0, 8, 1), bounds(0, 1, 10, 4), bounds(1, 5, 8, 1)}, 6}));
  // Radius 10 at 100 x 50: the insets shrink towards the straight edges.
  const fw::WindowShape shape = rounded_rectangle(100, 50, 20);
  ASSERT_FALSE(shape.rects.empty());
  EXPECT_EQ(shape.rects.front(), bounds(7, 0, 86, 1));
  EXPECT_EQ(shape.rects.back(), bounds(7, 49, 86, 1));
  EXPECT_EQ(shape.corner_ellipse, 20);
}

TEST(RoundedRectangle, DegenerateSizesAndEllipses) {
  EXPECT_EQ(rounded_rectangle(100, 50, 0), (fw::WindowShape{{bounds(0, 0, 100, 50)}, 0}));
  EXPECT_EQ(rounded_rectangle(100, 50, -5), (fw::WindowShape{{bounds(0, 0, 100, 50)}, 0}));
  EXPECT_EQ(rounded_rectangle(100, 50, 1), (fw::WindowShape{{bounds(0, 0, 100, 50)}, 1}));
  EXPECT_TRUE(rounded_rectangle(0, 50, 20).rects.empty());
  EXPECT_TRUE(rounded_rectangle(100, 0, 20).rects.empty());
  // The ellipse is held to the smaller side, for the smooth outline too.
  EXPECT_EQ(rounded_rectangle(1, 1, 20), (fw::WindowShape{{bounds(0, 0, 1, 1)}, 1}));
  EXPECT_EQ(rounded_rectangle(40, 12, 40).corner_ellipse, 12);
}

// Whether the centre of pixel (x, y) lies inside a w x h rectangle whose corners are quarter
// circles of radius r: the definition, checked pixel by pixel.
bool inside_outline(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, double r) {
  const double cx = x + 0.5, cy = y + 0.5;
  const double nearest_x = std::clamp(cx, r, w - r);
  const double nearest_y = std::clamp(cy, r, h - r);
  const double dx = cx - nearest_x, dy = cy - nearest_y;
  return dx * dx + dy * dy <= r * r + 1e-9;
}

TEST(RoundedRectangle, CoversExactlyThePixelsInsideTheOutlineOnce) {
  const struct {
    std::uint32_t w, h;
    std::int32_t ellipse;
  } cases[] = {{100, 50, 20}, {101, 51, 20}, {64, 64, 30}, {7, 9, 23}, {40, 12, 40}, {3, 200, 25}};
  for (const auto& c : cases) {
    const fw::WindowShape shape = rounded_rectangle(c.w, c.h, c.ellipse);
    const double r = std::min({static_cast<double>(c.ellipse), static_cast<double>(c.w),
                               static_cast<double>(c.h)}) /
                     2.0;
    std::vector<int> covered(static_cast<std::size_t>(c.w) * c.h, 0);
    std::int64_t next_row = 0;
    for (const auto& rect : shape.rects) {
      EXPECT_EQ(rect.position.y, next_row);  // rows top to bottom, without gaps
      next_row = rect.position.y + static_cast<std::int64_t>(rect.size.height);
      // Each rectangle is centred: the outline is symmetric left to right.
      EXPECT_EQ(static_cast<std::uint32_t>(rect.position.x) * 2 + rect.size.width, c.w);
      for (std::uint32_t y = 0; y < rect.size.height; ++y) {
        for (std::uint32_t x = 0; x < rect.size.width; ++x) {
          ++covered[(rect.position.y + y) * c.w + rect.position.x + x];
        }
      }
    }
    for (std::uint32_t y = 0; y < c.h; ++y) {
      for (std::uint32_t x = 0; x < c.w; ++x) {
        ASSERT_EQ(covered[y * c.w + x], inside_outline(x, y, c.w, c.h, r) ? 1 : 0)
            << c.w << "x" << c.h << " e" << c.ellipse << " at " << x << "," << y;
      }
    }
  }
}

// --- Window events through the application --------------------------------------------------

class WindowEvents : public testing::Test {
 protected:
  void SetUp() override {
    app_.manage_state(Frames{});
    main_ = &app_.add_window("main", {"bar-main", "page-main"});
    main_->inner_size = {1000, 700};
    main_->focused = true;
    app_.add_window_event_listener("main",
                                   [this](const std::string& window, const fw::WindowEvent& event) {
                                     on_window_event(app_, window, event);
                                   })
        .ignore();
    app_.calls.clear();
  }
  void fire(fw::WindowEventKind kind, fw::Toggle focused = fw::Toggle::Off) {
    fw::WindowEvent event;
    event.kind = kind;
    event.focused = focused;
    app_.fire("main", event);
  }
  std::optional<FrameState> entry() { return app_.state<Frames>().find("main"); }

  FakeApp app_;
  fw::testing::FakeWindow* main_ = nullptr;
};

TEST_F(WindowEvents, ResizeLaysOutShapesThenPushesTheWindowState) {
  main_->scale = 1.5;
  fire(fw::WindowEventKind::Resized);

  Calls calls = app_.calls;
  ASSERT_EQ(calls.size(), 22u);
  ASSERT_TRUE(calls[16].starts_with("set_window_shape main "));
  calls[16] = "set_window_shape main";
  EXPECT_EQ(calls, (Calls{
                       // layout
                       "window_inner_size main",
                       "window_scale_factor main",
                       "get_webview bar-main",
                       "set_webview_bounds bar-main 0,0 1000x60",
                       "get_webview page-main",
                       "set_webview_bounds page-main 0,60 1000x640",
                       // the state the bar shows
                       "window_is_maximized main",
                       "window_is_fullscreen main",
                       // round_corners
                       "window_is_minimized main",
                       "window_scale_factor main",
                       "window_is_maximized main",
                       "window_is_fullscreen main",
                       // does it cover its monitor?
                       "window_monitor_bounds main",
                       "window_inner_position main",
                       "window_inner_size main",
                       "window_inner_size main",
                       "set_window_shape main",
                       "window_is_resizable main",
                       "refresh_resize_ring main",
                       // the record, pushed last, as the loop finds it
                       "run_on_event_loop",
                       "get_webview bar-main",
                       "eval_in_webview bar-main window.__frame && window.__frame("
                       "{\"title\":\"\",\"dark\":false,\"loading\":false,\"maximized\":false,"
                       "\"fullscreen\":false,\"focused\":false,\"agency\":null,"
                       "\"pinned\":false})",
                   }));
  EXPECT_EQ(main_->shape, rounded_rectangle(1000, 700, 30));
}

TEST_F(WindowEvents, MaximisedOrFullscreenWindowGetsItsPlainRectangleBackAndRestoringRoundsIt) {
  const struct {
    bool maximized, fullscreen;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    main_->maximized = c.maximized;
    main_->fullscreen = c.fullscreen;
    main_->shape = rounded_rectangle(1000, 700, 20);
    fire(fw::WindowEventKind::Resized);
    EXPECT_EQ(main_->shape, std::nullopt);
    EXPECT_EQ(entry()->maximized, c.maximized);
    EXPECT_EQ(entry()->fullscreen, c.fullscreen);
  }
  main_->maximized = false;
  main_->fullscreen = false;
  main_->scale = 1.5;
  fire(fw::WindowEventKind::ScaleChanged);
  EXPECT_EQ(main_->shape, rounded_rectangle(1000, 700, 30));
  EXPECT_EQ(entry(), FrameState{});
}

TEST_F(WindowEvents, StateChangeWithoutResizeIsHandledAsAResize) {
  fire(fw::WindowEventKind::Resized);
  const Calls on_resize = app_.calls;
  app_.calls.clear();
  fire(fw::WindowEventKind::StateChanged);
  EXPECT_EQ(app_.calls, on_resize);

  // The window manager says "maximised" after the size it already sent.
  main_->maximized = true;
  fire(fw::WindowEventKind::StateChanged);
  EXPECT_EQ(main_->shape, std::nullopt);
  EXPECT_TRUE(entry()->maximized);
  main_->maximized = false;
  main_->fullscreen = true;
  fire(fw::WindowEventKind::StateChanged);
  EXPECT_EQ(main_->shape, std::nullopt);
  EXPECT_TRUE(entry()->fullscreen);
  EXPECT_FALSE(entry()->maximized);
}

TEST_F(WindowEvents, WindowCoveringItsMonitorsFullGeometryKeepsItsRectangle) {
  const fw::PhysicalBounds monitor = bounds(1920, 0, 1920, 1080);
  const struct {
    const char* name;
    fw::PhysicalPosition position;
    fw::PhysicalSize size;
    bool rounded;
  } cases[] = {
      {"exactly the monitor", {1920, 0}, {1920, 1080}, false},
      {"beyond every edge", {1900, -10}, {1960, 1100}, false},
      {"only the work area under a top panel", {1920, 32}, {1920, 1048}, true},
      {"one pixel short on the right", {1920, 0}, {1919, 1080}, true},
      {"one pixel short at the bottom", {1920, 0}, {1920, 1079}, true},
      {"the same size on the other monitor", {0, 0}, {1920, 1080}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    main_->monitor = monitor;
    main_->inner_position = c.position;
    main_->inner_size = c.size;
    fire(fw::WindowEventKind::Resized);
    EXPECT_EQ(main_->shape.has_value(), c.rounded);
    EXPECT_FALSE(entry()->maximized);
  }
  // Where the monitor cannot be read, the window is not covering.
  main_->inner_position = {1920, 0};
  main_->inner_size = {1920, 1080};
  app_.failing = {"window_monitor_bounds"};
  main_->shape.reset();
  fire(fw::WindowEventKind::Resized);
  EXPECT_EQ(main_->shape, rounded_rectangle(1920, 1080, 20));
}

TEST_F(WindowEvents, WhereThePlaceIsUnknownTheSizeAloneTellsWhetherTheWindowCoversItsMonitor) {
  // A Wayland output of 1600 x 1000 at scale 1.5, as the toolkit counts it at its scale of 2.
  main_->monitor = bounds(0, 0, 2134, 1334);
  app_.failing = {"window_inner_position"};
  const struct {
    const char* name;
    fw::PhysicalSize size;
    bool rounded;
  } cases[] = {
      {"the whole output", {2134, 1334}, false},
      {"one pixel narrower", {2133, 1334}, true},
      {"one pixel shorter", {2134, 1333}, true},
      {"the first size", {1280, 820}, true},
  };
  for (const auto& c : cases) {
    main_->inner_size = c.size;
    main_->shape.reset();
    fire(fw::WindowEventKind::Resized);
    EXPECT_EQ(main_->shape.has_value(), c.rounded) << c.name;
  }
}

TEST_F(WindowEvents, MinimisedWindowKeepsItsShape) {
  main_->minimized = true;
  fire(fw::WindowEventKind::Resized);
  EXPECT_TRUE(app_.calls_starting("set_window_shape").empty());
  EXPECT_TRUE(app_.calls_starting("refresh_resize_ring").empty());
  EXPECT_EQ(app_.calls_starting("eval_in_webview").size(), 1u);  // the bar is still told
}

TEST_F(WindowEvents, FailingQueriesSkipOnlyTheWorkThatNeedsThem) {
  // No size: no bounds and no shape; the state still goes out, fullscreen read as false.
  main_->fullscreen = true;
  app_.failing = {"window_inner_size", "window_is_fullscreen"};
  fire(fw::WindowEventKind::Resized);
  EXPECT_TRUE(app_.calls_starting("set_webview_bounds").empty());
  EXPECT_TRUE(app_.calls_starting("set_window_shape").empty());
  EXPECT_EQ(app_.calls_starting("refresh_resize_ring").size(), 1u);
  EXPECT_FALSE(entry()->fullscreen);

  // No resizable answer, or a window that cannot be resized: no ring.
  for (const bool failing : {true, false}) {
    app_.calls.clear();
    app_.failing = failing ? std::set<std::string, std::less<>>{"window_is_resizable"}
                           : std::set<std::string, std::less<>>{};
    main_->resizable = false;
    fire(fw::WindowEventKind::Resized);
    EXPECT_EQ(app_.calls_starting("set_window_shape").size(), 1u);
    EXPECT_TRUE(app_.calls_starting("refresh_resize_ring").empty());
  }
}

TEST_F(WindowEvents, MissingTitleBarLeavesThePageLaidOut) {
  main_->webviews = {"page-main"};
  fire(fw::WindowEventKind::Resized);
  EXPECT_EQ(app_.calls_starting("set_webview_bounds"),
            Calls{"set_webview_bounds page-main 0,40 1000x660"});
  EXPECT_TRUE(app_.calls_starting("eval_in_webview").empty());
}

TEST_F(WindowEvents, FocusGainRefreshesTheRingAndFocusLossOnlyPushes) {
  fire(fw::WindowEventKind::Focused, fw::Toggle::On);
  ASSERT_EQ(app_.calls.size(), 4u);
  EXPECT_EQ(app_.calls[0], "refresh_resize_ring main");
  EXPECT_EQ(app_.calls[2], "get_webview bar-main");
  EXPECT_TRUE(app_.calls[3].ends_with("\"focused\":true,\"agency\":null,\"pinned\":false})"));

  app_.calls.clear();
  fire(fw::WindowEventKind::Focused, fw::Toggle::Off);
  ASSERT_EQ(app_.calls.size(), 3u);
  EXPECT_EQ(app_.calls[1], "get_webview bar-main");
  EXPECT_TRUE(app_.calls[2].ends_with("\"focused\":false,\"agency\":null,\"pinned\":false})"));
}

TEST_F(WindowEvents, DestroyForgetsTheRecordWithoutPushing) {
  fire(fw::WindowEventKind::Focused, fw::Toggle::On);
  app_.calls.clear();
  fire(fw::WindowEventKind::Destroyed);
  EXPECT_TRUE(app_.calls.empty());
  EXPECT_EQ(entry(), std::nullopt);
  // A writer that comes late, such as a push for every window, brings no record back.
  app_.state<Frames>().update(app_, "main", [](FrameState& f) { f.dark = true; });
  EXPECT_EQ(entry(), std::nullopt);
}

TEST_F(WindowEvents, MovesCloseRequestsAndThemeChangesDoNothing) {
  for (const auto kind : {fw::WindowEventKind::Moved, fw::WindowEventKind::CloseRequested,
                          fw::WindowEventKind::ThemeChanged}) {
    fire(kind);
    EXPECT_TRUE(app_.calls.empty()) << static_cast<int>(kind);
  }
  EXPECT_EQ(entry(), std::nullopt);
}

}  // namespace
}  // namespace kelvaro::shell
