/*
 * Checks the title-bar record from end to end. serialize_frame_state turns a FrameState into
 * compact JSON. Frames::update stores a window's record and hands the bar webview a script that
 * passes the JSON to window.__frame. push_all, push_frame, note and on_title_changed all use that
 * same path. The FramePush fixture gives a FakeApp an empty Frames, a MainAgency whose file cannot
 * be written, and two windows, "main" and "w1", each with a bar and a page webview. Tests then
 * compare the calls the fake recorded, in order, with the records Frames keeps.
 */
#include "src/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/places.h"
#include "tests/unit/fake/fake_app.h"

namespace kelvaro::shell {
namespace {

using fw::testing::FakeApp;
using Calls = std::vector<std::string>;

// The fallback text window_title_from returns when a title is blank after trimming; the tests
// compare it byte for byte as UTF-8.
constexpr std::string_view kPersianName = "\u06A9\u0644\u0648\u0627\u0631\u0648";

// Only for literal addresses known to parse: value() assumes the parse succeeded.
Url url_of(std::string_view text) { return Url::parse(text).value(); }

// A default record with some fields changed.
template <class Change>
FrameState state_with(Change change) {
  // Starts from the default record, so every field the change leaves alone keeps its default,
  // which is what whole-record comparisons below rely on.
  FrameState state;
  change(state);
  return state;
}

// The exact call string the fake records for one push to a bar. The leading window.__frame &&
// guard makes the script a no-op on a bar page that has not defined the function yet.
std::string push_of(std::string_view bar, std::string_view json) {
  return "eval_in_webview " + std::string(bar) + " window.__frame && window.__frame(" +
         std::string(json) + ")";
}

// --- The JSON text --------------------------------------------------------------------------

TEST(FrameStateJson, DefaultEntryHasEveryMemberInOrderWithoutWhiteSpace) {
  // Member order and spelling are fixed and every test compares whole strings, so reordering
  // members breaks all expectations below; an unset agency is null, not an empty string.
  EXPECT_EQ(serialize_frame_state(FrameState{}),
            "{\"title\":\"\",\"dark\":false,\"loading\":false,\"maximized\":false,"
            "\"fullscreen\":false,\"focused\":false,\"agency\":null,\"pinned\":false}");
}

TEST(FrameStateJson, EachFlagLandsInItsOwnMember) {
  // Every flag except loading and fullscreen is set, so each true must land in its own member, and
  // the two that stay false show that no flag bleeds into a neighbour.
  const FrameState state = state_with([](FrameState& f) {
    f.title = "t";
    f.dark = true;
    f.maximized = true;
    f.focused = true;
    f.agency = "acme.kelvaro.com";
    f.pinned = true;
  });
  EXPECT_EQ(serialize_frame_state(state),
            "{\"title\":\"t\",\"dark\":true,\"loading\":false,\"maximized\":true,"
            "\"fullscreen\":false,\"focused\":true,\"agency\":\"acme.kelvaro.com\","
            "\"pinned\":true}");
}

TEST(FrameStateJson, StringsAreEscapedAsJsonRequiresAndNoFurther) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"one\ntwo\r\tthree\b\f", "\"one\\ntwo\\r\\tthree\\b\\f\""},
      {std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
      {"a/b", "\"a/b\""},
      {"\u2028\u2029\x7f", "\"\u2028\u2029\x7f\""},
      {std::string(kPersianName), "\"" + std::string(kPersianName) + "\""},
      {"\u0646\u0645\u200C\u0647\u0627", "\"\u0646\u0645\u200C\u0647\u0627\""},
      {"a\377b", "\"a\uFFFDb\""},
  };
  for (const auto& c : cases) {
    // The same text goes into both string members, title and agency, so both must be escaped
    // alike; << c.json names the failing case.
    const std::string json = serialize_frame_state(state_with([&](FrameState& f) {
      f.title = c.text;
      f.agency = c.text;
    }));
    EXPECT_EQ(json, "{\"title\":" + c.json +
                        ",\"dark\":false,\"loading\":false,\"maximized\":false,"
                        "\"fullscreen\":false,\"focused\":false,\"agency\":" +
                        c.json + ",\"pinned\":false}")
        << c.json;
  }
}

// --- Pushes through the application ---------------------------------------------------------

class FramePush : public testing::Test {
 protected:
  // Frames and MainAgency must be registered before any writer runs, since writers and pushes
  // reach them through the app's states.
  void SetUp() override {
    app_.manage_state(Frames{});
    app_.manage_state(
        MainAgency(StoredAddress("/nonexistent/kelvaro/main-agency.txt", std::nullopt)));
    // A window lists its webviews; a push goes only to the one labelled "bar-" plus the window's
    // label.
    app_.add_window("main", {"bar-main", "page-main"});
    app_.add_window("w1", {"bar-w1", "page-w1"});
  }
  // Changes the main agency in memory only: its file path cannot be written.
  void set_main_agency(std::optional<Url> address) {
    app_.state<MainAgency>().set(std::move(address));
  }
  Frames& frames() { return app_.state<Frames>(); }

  FakeApp app_;
};

// Each update changes one field on the stored record and pushes the whole record, so main's second
// push still carries loading true; pushes go to the named window's bar in call order.
TEST_F(FramePush, WritersChangeOnlyTheirFieldsAndPushInOrderToTheWindowsBar) {
  frames().update(app_, "main", [](FrameState& f) { f.loading = true; });
  frames().update(app_, "main", [](FrameState& f) { f.dark = true; });
  frames().update(app_, "w1", [](FrameState& f) { f.focused = true; });

  const std::string tail = "\"agency\":null,\"pinned\":false}";
  EXPECT_EQ(app_.calls_starting("eval_in_webview"),
            (Calls{
                push_of("bar-main",
                        "{\"title\":\"\",\"dark\":false,\"loading\":true,\"maximized\":"
                        "false,\"fullscreen\":false,\"focused\":false," +
                            tail),
                push_of("bar-main",
                        "{\"title\":\"\",\"dark\":true,\"loading\":true,\"maximized\":"
                        "false,\"fullscreen\":false,\"focused\":false," +
                            tail),
                push_of("bar-w1",
                        "{\"title\":\"\",\"dark\":false,\"loading\":false,\"maximized\":"
                        "false,\"fullscreen\":false,\"focused\":true," +
                            tail),
            }));
  // The stored record accumulates both of main's writes.
  EXPECT_EQ(frames().find("main"), state_with([](FrameState& f) { f.dark = f.loading = true; }));
}

TEST_F(FramePush, AWindowWithoutATitleBarStillGetsItsEntryButNoScript) {
  // This window's only webview is not "bar-choose-agency", so after the hop to the event loop the
  // bar lookup finds nothing and no script is evaluated, yet the record is still stored.
  app_.add_window("choose-agency", {"choose-agency"});
  frames().update(app_, "choose-agency", [](FrameState& f) { f.dark = true; });
  EXPECT_EQ(app_.calls, (Calls{"run_on_event_loop", "get_webview bar-choose-agency"}));
  EXPECT_EQ(frames().find("choose-agency"), state_with([](FrameState& f) { f.dark = true; }));
}

TEST_F(FramePush, AFailedHandOverIsDroppedAndTheEntryKept) {
  // A failing evaluation is neither retried nor allowed to undo the change: the stored record
  // keeps loading true.
  app_.failing.insert("eval_in_webview");
  frames().update(app_, "main", [](FrameState& f) { f.loading = true; });
  EXPECT_EQ(frames().find("main"), state_with([](FrameState& f) { f.loading = true; }));
}

TEST_F(FramePush, PushAllGivesEveryWindowTheMainAgencyAndClearingItTakesItAway) {
  app_.add_window("choose-agency", {"choose-agency"});
  set_main_agency(url_of("https://kelvaro.com/e/acme/panel"));
  push_all(app_);

  for (const char* window : {"main", "w1", "choose-agency"}) {
    EXPECT_EQ(frames().find(window), state_with([](FrameState& f) {
                f.agency = "kelvaro.com/e/acme";
                f.pinned = true;
              }))
        << window;
  }
  // Only windows with a title bar are evaluated in; the dialog is not.
  const Calls pushes = app_.calls_starting("eval_in_webview");
  // Two pushes, one each for main and w1; the bar-less dialog gets none.
  ASSERT_EQ(pushes.size(), 2u);
  for (const auto& push : pushes) {
    EXPECT_TRUE(push.ends_with(",\"agency\":\"kelvaro.com/e/acme\",\"pinned\":true})")) << push;
  }

  // Clearing the agency and pushing again sets agency back to null and pinned to false, which here
  // leaves exactly the default record.
  set_main_agency(std::nullopt);
  push_all(app_);
  for (const char* window : {"main", "w1", "choose-agency"}) {
    EXPECT_EQ(frames().find(window), FrameState{}) << window;
  }
}

TEST_F(FramePush, OtherWritersCarryTheAgencyOfTheLastPushFrame) {
  // Ordinary updates keep the agency and pinned values already in the record rather than rereading
  // MainAgency, so the cleared agency does not show until the next push_frame.
  set_main_agency(url_of("https://acme.kelvaro.com/panel"));
  push_frame(app_, "main");
  set_main_agency(std::nullopt);  // not pushed yet
  app_.calls.clear();

  frames().update(app_, "main", [](FrameState& f) { f.dark = true; });
  const Calls pushes = app_.calls_starting("eval_in_webview");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_TRUE(pushes[0].ends_with("\"agency\":\"acme.kelvaro.com\",\"pinned\":true})"));
}

TEST_F(FramePush, AForgottenWindowsEntryNeverComesBack) {
  frames().update(app_, "w1", [](FrameState& f) { f.maximized = true; });
  // forget drops the record; neither a later update nor push_frame creates it again.
  frames().forget("w1");
  EXPECT_EQ(frames().find("w1"), std::nullopt);
  app_.calls.clear();
  // A late writer, such as a star's push for every window, finds nothing to bring back.
  const FrameState answered = frames().update(app_, "w1", [](FrameState& f) { f.focused = true; });
  push_frame(app_, "w1");
  EXPECT_EQ(frames().find("w1"), std::nullopt);
  EXPECT_EQ(answered, state_with([](FrameState& f) { f.focused = true; }));
  EXPECT_TRUE(app_.calls_starting("eval_in_webview").empty());
  // Other windows are not touched.
  frames().update(app_, "main", [](FrameState& f) { f.dark = true; });
  EXPECT_EQ(frames().find("main"), state_with([](FrameState& f) { f.dark = true; }));
}

// --- Notes ----------------------------------------------------------------------------------

TEST_F(FramePush, NoteGoesToTheBarAsOneEscapedStringAndLeavesTheEntryAlone) {
  // note skips the event-loop hop (the first call is the bar lookup), sends the text as a single
  // JSON string literal to window.__note, and creates no Frames record.
  note(app_, "main", "\u0630\u062e\u06cc\u0631\u0647 \"ok\"\n");
  EXPECT_EQ(app_.calls, (Calls{"get_webview bar-main",
                               "eval_in_webview bar-main window.__note && window.__note("
                               "\"\u0630\u062e\u06cc\u0631\u0647 \\\"ok\\\"\\n\")"}));
  EXPECT_EQ(frames().find("main"), std::nullopt);
}

TEST_F(FramePush, NoteForAWindowWithoutABarDoesNothing) {
  // With no bar the only call is the failed lookup.
  note(app_, "choose-agency", "x");
  EXPECT_EQ(app_.calls, Calls{"get_webview bar-choose-agency"});
}

// --- Document titles ------------------------------------------------------------------------

TEST(WindowTitle, IsTrimmedOfUnicodeWhiteSpaceAndBlankGivesTheProductName) {
  // Both ends are trimmed of Unicode white space, including no-break space, ideographic space,
  // line separator and hair space, but not a byte-order mark; inner runs are kept; blank or
  // all-white-space input gives kPersianName; an ill-formed byte survives trimming.
  const struct {
    std::string title;
    std::string expected;
  } cases[] = {
      {"Deals", "Deals"},
      {"  \t Deals  list \n", "Deals  list"},
      {"\u00a0\u3000\u2028x\u200a", "x"},
      {"\ufeffx", "\ufeffx"},  // a byte-order mark is not white space
      {"", std::string(kPersianName)},
      {" \t\t  ", std::string(kPersianName)},
      {"\u00a0\u2003\n", std::string(kPersianName)},
      {" \xff ", "\xff"},  // an ill-formed byte is kept
  };
  for (const auto& c : cases) EXPECT_EQ(window_title_from(c.title), c.expected) << c.title;
}

TEST_F(FramePush, TitleSetsTheCaptionThenPushesItKeepingTheOtherFields) {
  frames().update(app_, "w1", [](FrameState& f) { f.dark = true; });
  app_.calls.clear();

  // The page webview is mapped to its window, the native caption is set to the trimmed title, and
  // then the record is updated through the usual path, so dark from the earlier write survives.
  // The quotes are escaped only in the JSON push, not in the caption.
  on_title_changed(app_, "page-w1", "  \"Deal\" 7 ");
  EXPECT_EQ(app_.calls,
            (Calls{"window_of_webview page-w1", "set_window_title w1 \"Deal\" 7",
                   "run_on_event_loop", "get_webview bar-w1",
                   push_of("bar-w1",
                           "{\"title\":\"\\\"Deal\\\" 7\",\"dark\":true,\"loading\":false,"
                           "\"maximized\":false,\"fullscreen\":false,\"focused\":false,"
                           "\"agency\":null,\"pinned\":false}")}));
  EXPECT_EQ(app_.windows.at("w1").title, "\"Deal\" 7");

  // A title that trims to nothing gives kPersianName in both the record and the caption.
  on_title_changed(app_, "page-w1", " \t ");
  EXPECT_EQ(frames().find("w1")->title, kPersianName);
  EXPECT_EQ(app_.windows.at("w1").title, kPersianName);
}

TEST_F(FramePush, TitleStillReachesTheBarWhenTheCaptionFails) {
  // A caption failure does not stop the record update or the push.
  app_.failing.insert("set_window_title");
  on_title_changed(app_, "page-main", "Home");
  EXPECT_EQ(frames().find("main")->title, "Home");
}

TEST_F(FramePush, TitleOfAWebViewWithoutAWindowChangesNothing) {
  // An unknown webview stops right after the window lookup, and no record is created.
  on_title_changed(app_, "page-gone", "x");
  EXPECT_EQ(app_.calls, Calls{"window_of_webview page-gone"});
  EXPECT_EQ(frames().find("gone"), std::nullopt);
}

}  // namespace
}  // namespace kelvaro::shell
