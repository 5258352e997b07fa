// The browser's keys and clicks in a page web view, the find bar's count, and which dropped
// addresses become files for the page.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/gtk/browser_keys.h"
#include "framework/gtk/dropped_files.h"
#include "framework/gtk/find_count.h"
#include "tests/unit/scratch_folder.h"

namespace gtk = kelvaro::framework::gtk;
using gtk::BrowserAction;
using gtk::FindBarAction;
using gtk::Modifiers;

namespace {

// Unnamed flags stay false, so each constant holds exactly the modifiers it lists.
constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.control = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kCtrlShift{.control = true, .shift = true};
constexpr Modifiers kCtrlAlt{.control = true, .alt = true};
constexpr Modifiers kAltShift{.shift = true, .alt = true};
constexpr Modifiers kCtrlSuper{.control = true, .super = true};

// A chord is matched on its exact modifier set; an empty action means the browser leaves the key
// to the page.
struct KeyCase {
  const char* what;
  std::vector<guint> keyvals;  // as typed, then on each layout
  Modifiers modifiers;
  std::optional<BrowserAction> action;
};

TEST(BrowserKeys, ChordsAndTheirActions) {
  // Extra modifiers disqualify a chord (Ctrl+Alt+R, Ctrl+Super+R, Alt+F5). Shift turns Reload into
  // a cache-bypassing reload but leaves Ctrl+P and Ctrl+F unclaimed. A letter chord matches when
  // its Latin letter is the typed keyval or any layout's keyval, in any position; with only
  // Persian layouts, Ctrl+R is nothing.
  const KeyCase cases[] = {
      {"F5", {GDK_KEY_F5}, kNone, BrowserAction::Reload},
      {"Shift+F5", {GDK_KEY_F5}, kShift, BrowserAction::ReloadBypassingCache},
      {"Ctrl+F5", {GDK_KEY_F5}, kCtrl, BrowserAction::ReloadBypassingCache},
      {"Alt+F5", {GDK_KEY_F5}, kAlt, std::nullopt},
      {"Ctrl+R", {GDK_KEY_r, GDK_KEY_r}, kCtrl, BrowserAction::Reload},
      {"Ctrl+Shift+R", {GDK_KEY_R, GDK_KEY_R}, kCtrlShift, BrowserAction::ReloadBypassingCache},
      {"R alone", {GDK_KEY_r}, kNone, std::nullopt},
      {"Ctrl+Alt+R", {GDK_KEY_r}, kCtrlAlt, std::nullopt},
      {"Ctrl+Super+R", {GDK_KEY_r}, kCtrlSuper, std::nullopt},
      // Persian active, its layout first or second: the chord is read on the Latin one.
      {"Ctrl+R on Persian before US",
       {GDK_KEY_Arabic_qaf, GDK_KEY_Arabic_qaf, GDK_KEY_r},
       kCtrl,
       BrowserAction::Reload},
      {"Ctrl+R on Persian after US",
       {GDK_KEY_Arabic_qaf, GDK_KEY_r, GDK_KEY_Arabic_qaf},
       kCtrl,
       BrowserAction::Reload},
      {"Ctrl+R with Persian alone", {GDK_KEY_Arabic_qaf, GDK_KEY_Arabic_qaf}, kCtrl, std::nullopt},
      {"Ctrl+F on Persian",
       {GDK_KEY_Arabic_beh, GDK_KEY_Arabic_beh, GDK_KEY_f},
       kCtrl,
       BrowserAction::Find},
      {"Ctrl+P", {GDK_KEY_p}, kCtrl, BrowserAction::Print},
      {"Ctrl+Shift+P", {GDK_KEY_P}, kCtrlShift, std::nullopt},
      {"Ctrl+Shift+F", {GDK_KEY_F}, kCtrlShift, std::nullopt},
      // Right to left, as the title bar's arrows: Alt+Right goes back.
      {"Alt+Right", {GDK_KEY_Right}, kAlt, BrowserAction::Back},
      {"Alt+Left", {GDK_KEY_Left}, kAlt, BrowserAction::Forward},
      {"Alt+keypad Right", {GDK_KEY_KP_Right}, kAlt, BrowserAction::Back},
      {"Right alone", {GDK_KEY_Right}, kNone, std::nullopt},
      {"Ctrl+Alt+Right", {GDK_KEY_Right}, kCtrlAlt, std::nullopt},
      {"Alt+Shift+Left", {GDK_KEY_Left}, kAltShift, std::nullopt},
      {"the keyboard's back key", {GDK_KEY_Back}, kNone, BrowserAction::Back},
      {"the keyboard's forward key", {GDK_KEY_Forward}, kNone, BrowserAction::Forward},
      {"F3", {GDK_KEY_F3}, kNone, BrowserAction::FindNext},
      {"Shift+F3", {GDK_KEY_F3}, kShift, BrowserAction::FindPrevious},
      {"Alt+Home is the page script's", {GDK_KEY_Home}, kAlt, std::nullopt},
      {"F11 is the page script's", {GDK_KEY_F11}, kNone, std::nullopt},
      {"no key", {}, kCtrl, std::nullopt},
  };
  // browser_key takes the keyvals and the modifiers together as one aggregate.
  for (const auto& c : cases) {
    EXPECT_EQ(gtk::browser_key({c.keyvals, c.modifiers}), c.action) << c.what;
  }
}

TEST(BrowserKeys, BackAndForwardActBeforeThePageTheRestAfterIt) {
  EXPECT_EQ(gtk::key_turn(BrowserAction::Back), gtk::KeyTurn::BeforePage);
  EXPECT_EQ(gtk::key_turn(BrowserAction::Forward), gtk::KeyTurn::BeforePage);
  for (auto action :
       {BrowserAction::Reload, BrowserAction::ReloadBypassingCache, BrowserAction::Print,
        BrowserAction::Find, BrowserAction::FindNext, BrowserAction::FindPrevious}) {
    EXPECT_EQ(gtk::key_turn(action), gtk::KeyTurn::AfterPage);
  }
}

// Buttons 8 and 9 act as the side buttons, while buttons 1 to 3 are left to the page. A new window
// is asked for by a middle click alone, or by a primary click with Ctrl or Shift; Alt and the
// secondary button do not count.
TEST(BrowserKeys, SideButtonsAndNewWindowClicks) {
  EXPECT_EQ(gtk::browser_button(8), BrowserAction::Back);
  EXPECT_EQ(gtk::browser_button(9), BrowserAction::Forward);
  for (guint button : {1u, 2u, 3u}) EXPECT_EQ(gtk::browser_button(button), std::nullopt) << button;

  EXPECT_TRUE(gtk::asks_for_new_window(GDK_BUTTON_MIDDLE, kNone));
  EXPECT_TRUE(gtk::asks_for_new_window(GDK_BUTTON_PRIMARY, kCtrl));
  EXPECT_TRUE(gtk::asks_for_new_window(GDK_BUTTON_PRIMARY, kShift));
  EXPECT_FALSE(gtk::asks_for_new_window(GDK_BUTTON_PRIMARY, kNone));
  EXPECT_FALSE(gtk::asks_for_new_window(GDK_BUTTON_PRIMARY, kAlt));
  EXPECT_FALSE(gtk::asks_for_new_window(GDK_BUTTON_SECONDARY, kCtrl));
}

// Ctrl+V matches on any layout that carries v, and Shift+Insert also pastes. Adding Shift to
// Ctrl+V, or using Ctrl with Insert, does not.
TEST(BrowserKeys, PasteChords) {
  const std::vector<guint> v{GDK_KEY_v, GDK_KEY_v};
  const std::vector<guint> persian_v{GDK_KEY_Arabic_ra, GDK_KEY_Arabic_ra, GDK_KEY_v};
  const std::vector<guint> insert{GDK_KEY_Insert};
  EXPECT_TRUE(gtk::is_paste({v, kCtrl}));
  EXPECT_TRUE(gtk::is_paste({persian_v, kCtrl}));
  EXPECT_TRUE(gtk::is_paste({insert, kShift}));
  EXPECT_FALSE(gtk::is_paste({v, kCtrlShift}));
  EXPECT_FALSE(gtk::is_paste({v, kNone}));
  EXPECT_FALSE(gtk::is_paste({insert, kCtrl}));
}

// Return, keypad Enter and F3 step forward, Shift reverses them, and Escape closes the bar.
// Ctrl+Return and plain letters are not find bar actions.
TEST(BrowserKeys, FindBarKeys) {
  struct Case {
    guint keyval;
    Modifiers modifiers;
    std::optional<FindBarAction> action;
  };
  const Case cases[] = {
      {GDK_KEY_Return, kNone, FindBarAction::Next},
      {GDK_KEY_KP_Enter, kNone, FindBarAction::Next},
      {GDK_KEY_F3, kNone, FindBarAction::Next},
      {GDK_KEY_Return, kShift, FindBarAction::Previous},
      {GDK_KEY_F3, kShift, FindBarAction::Previous},
      {GDK_KEY_Escape, kNone, FindBarAction::Close},
      {GDK_KEY_Return, kCtrl, std::nullopt},
      {GDK_KEY_a, kNone, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gtk::find_bar_key(c.keyval, c.modifiers), c.action) << c.keyval;
}

// Traced step by step: searched(12) sits on match 1, and two nexts give 3. Three previous steps
// give 2, 1 and then wrap to 12, and one next wraps back to 1. searched(0) resets to 0 of 0. The
// text shows the current match before the total, in Persian digits.
TEST(FindCount, StepsThroughTheMatchesAndWrapsAroundAtEitherEnd) {
  gtk::FindPosition position;
  std::vector<std::string> said;
  position.searched(12);
  said.push_back(gtk::match_count_text(position));
  position.stepped_next();
  position.stepped_next();
  said.push_back(gtk::match_count_text(position));
  position.stepped_previous();
  position.stepped_previous();
  position.stepped_previous();
  said.push_back(gtk::match_count_text(position));
  position.stepped_next();
  said.push_back(gtk::match_count_text(position));
  position.searched(0);
  said.push_back(gtk::match_count_text(position));
  EXPECT_EQ(said,
            (std::vector<std::string>{"۱ از ۱۲", "۳ از ۱۲", "۱۲ از ۱۲", "۱ از ۱۲", "۰ از ۰"}));
}

// A count of G_MAXUINT is capped at 1000 and marked with a plus. Stepping back from the first
// match wraps to 1000, the cap, rather than to the reported count.
TEST(FindCount, MoreMatchesThanCountedEndWithAPlus) {
  gtk::FindPosition position;
  position.searched(G_MAXUINT);
  EXPECT_EQ(gtk::match_count_text(position), "۱ از ۱۰۰۰+");
  position.stepped_previous();
  EXPECT_EQ(gtk::match_count_text(position), "۱۰۰۰ از ۱۰۰۰+");
  EXPECT_EQ(gtk::persian_number(1234567890), "۱۲۳۴۵۶۷۸۹۰");
}

// Only file URIs with no host or with localhost are kept, their percent escapes decoded to UTF-8,
// and the order of the rest is kept. Another host, another scheme and text that is no URI are
// dropped.
TEST(DroppedFiles, OnlyFilesOfThisMachineAreTaken) {
  const std::vector<std::string> uris = {
      "file:///tmp/a.jpg",          "file:///tmp/%D8%AE%D8%A7%D9%86%D9%87%201.jpg",
      "file://localhost/tmp/b.png", "file://server/share/c.png",
      "https://example.org/d.jpg",  "not an address",
  };
  EXPECT_EQ(gtk::local_paths(uris),
            (std::vector<std::string>{"/tmp/a.jpg", "/tmp/خانه 1.jpg", "/tmp/b.png"}));
}

// The folder and the missing path are skipped without failing the drop. A file of unknown kind is
// still offered, with an empty type.
TEST(DroppedFiles, RegularFilesAreOfferedByNameAndTypeUpToTheLimit) {
  kelvaro::test_support::ScratchFolder folder;
  std::ofstream(folder / "خانه.jpg") << "jpeg";
  std::ofstream(folder / "notes.unknownkind") << "?";
  std::filesystem::create_directory(folder / "album");
  const auto offered = gtk::files_to_offer(
      {(folder / "خانه.jpg").string(), (folder / "album").string(),
       (folder / "missing.png").string(), (folder / "notes.unknownkind").string()});
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].name, "خانه.jpg");
  EXPECT_EQ(offered[0].type, "image/jpeg");
  EXPECT_EQ(offered[1].type, "");
  EXPECT_EQ(gtk::listing_json(offered),
            R"([{"name":"خانه.jpg","type":"image/jpeg"},{"name":"notes.unknownkind","type":""}])");

  // Past the limit the drop offers nothing at all (a sparse file: no space is used).
  const auto big = folder / "tour.mp4";
  std::ofstream(big).close();
  std::filesystem::resize_file(big, gtk::kMostDroppedBytes);
  // The limit applies to the total size and includes its edge. One file of exactly
  // kMostDroppedBytes passes, but adding the four-byte image pushes the total past the limit, so
  // the whole drop is refused.
  EXPECT_EQ(gtk::files_to_offer({big.string()}).size(), 1u);
  EXPECT_TRUE(gtk::files_to_offer({big.string(), (folder / "خانه.jpg").string()}).empty());
}

}  // namespace
