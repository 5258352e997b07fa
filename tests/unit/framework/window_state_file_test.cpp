/*
 * Tests reading and writing the saved-windows file and judging whether a saved place can still be
 * reached. The file is a JSON object keyed by window name, each entry holding x, y, width, height
 * and the maximized, visible, decorated and fullscreen flags. Serialising and parsing again must
 * give the same map, and text that is not such an object gives an empty map. A bad entry is
 * dropped on its own, without losing the other entries. placement_of checks the window's top band
 * against a list of monitors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gtk/window_state_file.h"

namespace gtk = kelvaro::framework::gtk;

namespace {

// The first 9 characters are `{"main": `, so kGood.substr(9) is the main entry plus the closing
// brace, which the bad-entry test appends after an entry of its own.
const std::string kGood =
    R"({"main": {"x": -20, "y": 40, "width": 1280, "height": 820, "maximized": true,)"
    R"( "visible": true, "decorated": false, "fullscreen": false}})";

}  // namespace

TEST(WindowStateFile, SerialisedStateParsesBackUnchanged) {
  // Fields run x, y, width, height, then maximized, visible, decorated and fullscreen, as in
  // kGood. w1 uses the smallest size, 1 x 1, and flips every flag, so the round trip covers both
  // values of each flag.
  const gtk::SavedWindows windows = {
      {"main", {-20, 40, 1280, 820, true, true, false, false}},
      {"w1", {0, 0, 1, 1, false, false, true, true}},
  };
  EXPECT_EQ(gtk::parse_window_states(gtk::serialise_window_states(windows)), windows);
  EXPECT_EQ(gtk::parse_window_states(kGood).at("main"),
            (gtk::SavedWindow{-20, 40, 1280, 820, true, true, false, false}));
}

// Each of these texts yields no windows at all rather than an error: empty, not JSON, a
// non-object, JSON null, a truncated object and zero bytes.
TEST(WindowStateFile, CorruptTextGivesNoWindows) {
  const std::vector<std::string> texts = {
      "",
      "not json",
      "[1, 2]",
      "null",
      kGood.substr(0, kGood.size() / 2),  // cut off while written
      std::string("\0\0\0\0", 4),         // a file the disk zeroed
  };
  for (const auto& text : texts) EXPECT_TRUE(gtk::parse_window_states(text).empty()) << text;
}

// Each bad entry is placed under "other", ahead of a good "main". The entries fail for these
// reasons: missing flags, a quoted number, a fraction, zero width, negative height, an x of 99999,
// a width beyond 64 bits, a number where a bool belongs, and a bare string.
TEST(WindowStateFile, AnEntryWithABadFieldIsLeftOutAndTheOthersKept) {
  const std::string tail = R"("visible": true, "decorated": true, "fullscreen": false})";
  const std::vector<std::string> bad = {
      R"({"x": 1, "y": 2, "width": 3, "height": 4, "maximized": false})",  // fields missing
      R"({"x": "1", "y": 2, "width": 3, "height": 4, "maximized": false, )" + tail,
      R"({"x": 1.5, "y": 2, "width": 3, "height": 4, "maximized": false, )" + tail,
      R"({"x": 1, "y": 2, "width": 0, "height": 4, "maximized": false, )" + tail,
      R"({"x": 1, "y": 2, "width": 3, "height": -4, "maximized": false, )" + tail,
      R"({"x": 99999, "y": 2, "width": 3, "height": 4, "maximized": false, )" + tail,
      R"({"x": 1, "y": 2, "width": 18446744073709551615, "height": 4, "maximized": false, )" + tail,
      R"({"x": 1, "y": 2, "width": 3, "height": 4, "maximized": 0, )" + tail,
      R"("a text")",
  };
  for (const auto& entry : bad) {
    // Splices the bad entry in first, so a failure must not stop parsing of the entries after it.
    const auto windows = gtk::parse_window_states(R"({"other": )" + entry + R"(, "main": )" +
                                                  kGood.substr(9));
    EXPECT_FALSE(windows.contains("other")) << entry;
    EXPECT_TRUE(windows.contains("main")) << entry;
  }
}

// The second monitor spans x 1920 to 3200 and y 0 to 1024. A window at x 3100 keeps 100 px of its
// top on it and counts, while one at 3150 keeps only 50 px and does not. At y 1010 the top lies 14
// px above that monitor's bottom and counts, while at 1020 only 4 px are left.
TEST(WindowStateFile, APlaceCountsWhenTheWindowsTopCanBeGrabbedOnSomeMonitor) {
  const std::vector<gtk::ScreenRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    gtk::ScreenRect window;
    gtk::Placement expected;
  };
  using P = gtk::Placement;
  const std::vector<Case> cases = {
      {{100, 100, 800, 600}, P::Reachable},
      {{1800, 100, 800, 600}, P::Reachable},   // across both monitors
      {{3100, 100, 800, 600}, P::Reachable},   // 100 px of its top on the second
      {{3150, 100, 800, 600}, P::OffScreen},   // only 50 px: too little to grab
      {{2000, 1010, 800, 600}, P::Reachable},  // the band is on the second monitor
      {{2000, 1020, 800, 600}, P::OffScreen},  // below the second monitor's bottom
      {{100, -590, 800, 600}, P::OffScreen},   // its top above every monitor
      {{100, -8, 800, 600}, P::Reachable},     // a little above: the band still shows
      {{-790, 100, 800, 600}, P::OffScreen},
      {{5000, 5000, 800, 600}, P::OffScreen},
      {{10, 10, 30, 10}, P::Reachable},  // a window smaller than the band
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gtk::placement_of(c.window, monitors), c.expected)
        << c.window.x << "," << c.window.y << " " << c.window.width << "x" << c.window.height;
  }
  // With no monitors, no window is reachable.
  EXPECT_EQ(gtk::placement_of({0, 0, 800, 600}, {}), P::OffScreen);
}
