/*
 * Tests handle_command, the dispatcher of the shell's page commands, against a FakeApp that
 * records each window and web view request as a line of text. The fixture registers the signal,
 * frame, place and stored-address state, then adds the windows main and w2, each with a bar and a
 * page web view, and the choose-agency dialog with a single web view. run finds the window of a
 * web view, clears the recorded calls and dispatches a call whose replies collect in answers_. The
 * tests then check whether the call was handled, the replies given, and the window effects in the
 * order they happened.
 */
#include "src/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/frame.h"
#include "src/places.h"
#include "src/signals.h"
#include "tests/unit/fake/fake_app.h"
#include "tests/unit/shell/command_call.h"

namespace kelvaro::shell {
namespace {

using fw::testing::FakeApp;
using testing::rejected;
using testing::resolved;
using Calls = std::vector<std::string>;
using nlohmann::json;

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.manage_state(Signals{});
    app_.manage_state(Frames{});
    app_.manage_state(choose_places(std::nullopt));
    // In memory only: the paths cannot be written.
    app_.manage_state(
        MainAgency(StoredAddress("/nonexistent/kelvaro/main-agency.txt", std::nullopt)));
    app_.manage_state(SignedIn(StoredAddress("/nonexistent/kelvaro/signed-in.txt", std::nullopt)));
    app_.add_window("main", {"bar-main", "page-main"});
    app_.add_window("w2", {"bar-w2", "page-w2"});
    app_.add_window("choose-agency", {"choose-agency"});
  }

  // The web view must be registered, since its window is dereferenced unchecked. Clearing calls
  // first means app_.calls holds only this command's requests.
  fw::Handling run(const std::string& webview, const std::string& command,
                   fw::Payload payload = json::object()) {
    const std::string window = *app_.window_of_webview(webview);
    app_.calls.clear();
    return handle_command(app_, answers_.call(webview, window, command, std::move(payload)));
  }
  Frames& frames() { return app_.state<Frames>(); }
  // The calls that change a window or a web view, in order.
  Calls effects() const {
    Calls out;
    for (const auto& call : app_.calls) {
      for (std::string_view op :
           {"eval_in_webview", "reload_webview", "navigate_webview", "close_window",
            "minimize_window", "maximize_window", "unmaximize_window", "set_window_fullscreen"}) {
        if (call.starts_with(std::string(op) + " ")) out.push_back(call);
      }
    }
    return out;
  }

  // Declared first so it outlives the application: a held-back task still holding a call
  // answers here when the application goes.
  testing::Answers answers_;
  FakeApp app_;
};

// The line a pushed frame state produces: a script in the bar that calls window.__frame only when
// the page defines it.
std::string push_of(std::string_view bar, std::string_view json_text) {
  return "eval_in_webview " + std::string(bar) + " window.__frame && window.__frame(" +
         std::string(json_text) + ")";
}

// --- Dispatch -------------------------------------------------------------------------------

TEST_F(Commands, NamesThatAreNotExactlyACommandAreLeftToTheFrameworkUnanswered) {
  // Matching is exact, so case, surrounding spaces and near misses all count as unknown. They come
  // back NotHandled with no reply and no effect, even though the payload would name a close
  // action. No frame entry is created either.
  for (const std::string name : {"Page_state", "frame_State", "TOGGLE_FULLSCREEN", "window_action ",
                                 " toggle_pin", "page_stat", "", "unknown"}) {
    EXPECT_EQ(run("bar-main", name, json{{"dark", true}, {"action", "close"}}),
              fw::Handling::NotHandled)
        << name;
  }
  EXPECT_TRUE(answers_.replies.empty());
  EXPECT_TRUE(effects().empty());
  EXPECT_FALSE(frames().find("main"));
  EXPECT_TRUE(app_.windows.contains("main"));
}

TEST_F(Commands, TogglePinHandsTheWholeCallToTheWorkerAndAnswersNothingItself) {
  // With spawns held on demand, the task stays in pending. The call has moved into it and has not
  // been dropped, so there is neither a reply nor a deferred rejection.
  app_.spawn = FakeApp::Spawn::OnDemand;
  EXPECT_EQ(run("bar-main", "toggle_pin"), fw::Handling::Handled);
  EXPECT_EQ(app_.pending.size(), 1u);
  EXPECT_TRUE(answers_.replies.empty());
  EXPECT_TRUE(answers_.deferred.empty());
  EXPECT_EQ(app_.calls, Calls{"spawn_async"});
}

TEST_F(Commands, EachCommandOfTheShellIsHandled) {
  app_.spawn = FakeApp::Spawn::OnDemand;
  // Each of the seven names counts as handled even from the dialog with an empty payload. There,
  // window_action still counts as handled although it rejects the call.
  for (const std::string name : {"page_state", "toggle_pin", "dialog_state", "choose_main_agency",
                                 "frame_state", "window_action", "toggle_fullscreen"}) {
    EXPECT_EQ(run("choose-agency", name), fw::Handling::Handled) << name;
  }
}

// --- frame_state ----------------------------------------------------------------------------

TEST_F(Commands, FrameStateAnswersWhatItPushesWithFocusAndMaximisedAsTheyAreNow) {
  // Gives w2 a stored entry whose title, agency and pin come from the store. Focus and maximised
  // are set on the window afterwards, so the reply shows they are read fresh.
  frames().update(app_, "w2", [](FrameState& f) {
    f.title = "t";
    f.agency = "acme";
    f.pinned = true;
  });
  app_.windows.at("w2").focused = true;
  app_.windows.at("w2").maximized = true;

  EXPECT_EQ(run("bar-w2", "frame_state"), fw::Handling::Handled);

  const std::string state =
      "{\"title\":\"t\",\"dark\":false,\"loading\":false,\"maximized\":true,"
      "\"fullscreen\":false,\"focused\":true,\"agency\":\"acme\",\"pinned\":true}";
  // The reply and the pushed script carry the same JSON, with the fields in this fixed order.
  EXPECT_EQ(answers_.lines(), Calls{resolved(state)});
  EXPECT_EQ(app_.calls_starting("eval_in_webview"), Calls{push_of("bar-w2", state)});
  // The ring follows the outline before the state is read.
  EXPECT_EQ(app_.calls.front(), "refresh_resize_ring w2");
  EXPECT_FALSE(frames().find("main"));
}

// A window with no entry gets the default title, agency and pin, while focus and maximised come
// from the window. The entry is stored as well, with focused taken as true when the query fails.
TEST_F(Commands, FrameStateOfAWindowWithoutAnEntryStoresTheDefaultsWithItsState) {
  const struct {
    bool focused;
    bool focus_query_fails;
    bool maximized;
    std::string expected_tail;
  } cases[] = {
      {false, false, false, "\"maximized\":false,\"fullscreen\":false,\"focused\":false"},
      {true, false, true, "\"maximized\":true,\"fullscreen\":false,\"focused\":true"},
      // A focus query that fails counts as focused.
      {false, true, false, "\"maximized\":false,\"fullscreen\":false,\"focused\":true"},
  };
  // Names start at w10, so they never clash with main, w2 or an earlier case.
  int n = 10;
  for (const auto& c : cases) {
    // A window of its own for each case, so that none has an entry yet.
    const std::string window = "w" + std::to_string(n++);
    app_.add_window(window, {"bar-" + window, "page-" + window});
    app_.windows.at(window).focused = c.focused;
    app_.windows.at(window).maximized = c.maximized;
    // The failure set is reset on each case, so only the third case's query fails.
    app_.failing.clear();
    if (c.focus_query_fails) app_.failing.insert("window_is_focused");
    answers_.replies.clear();

    run("page-" + window, "frame_state");

    const std::string state = "{\"title\":\"\",\"dark\":false,\"loading\":false," +
                              c.expected_tail + ",\"agency\":null,\"pinned\":false}";
    EXPECT_EQ(answers_.lines(), Calls{resolved(state)}) << c.expected_tail;
    EXPECT_EQ(frames().find(window).has_value(), true);
    EXPECT_EQ(frames().find(window)->focused, c.focused || c.focus_query_fails);
  }
}

// The dialog has no registered bar web view, so the state is answered and stored but pushed
// nowhere.
TEST_F(Commands, FrameStateFromTheDialogStoresItsEntryAndPushesNothing) {
  run("choose-agency", "frame_state");
  EXPECT_EQ(answers_.replies.size(), 1u);
  EXPECT_TRUE(app_.calls_starting("eval_in_webview").empty());
  EXPECT_TRUE(frames().find("choose-agency"));
}

// --- window_action --------------------------------------------------------------------------

TEST(WindowActionWords, OnlyTheExactLowerCaseWordsNameAnAction) {
  // Only these seven lower-case words map to an action. There is no "unmaximize" or "fullscreen"
  // word: maximize toggles, and fullscreen has a command of its own.
  const struct {
    std::string_view word;
    std::optional<WindowAction> action;
  } cases[] = {
      {"back", WindowAction::Back},
      {"forward", WindowAction::Forward},
      {"reload", WindowAction::Reload},
      {"home", WindowAction::Home},
      {"close", WindowAction::Close},
      {"minimize", WindowAction::Minimize},
      {"maximize", WindowAction::Maximize},
      {"Back", std::nullopt},
      {" back", std::nullopt},
      {"back ", std::nullopt},
      {"fullscreen", std::nullopt},
      {"", std::nullopt},
      {"unmaximize", std::nullopt},
      {"minimise", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(window_action_from(c.word), c.action) << c.word;
}

TEST_F(Commands, WindowActionCarriesOutItsWordAndAnswersNull) {
  // With neither stored address set, home leads to the sign-in page.
  const std::string sign_in = sign_in_page(app_.state<Places>()).href();
  const struct {
    std::string webview;
    std::string word;
    Calls effects;
  } cases[] = {
      {"bar-main", "back", {"eval_in_webview page-main history.back()"}},
      {"bar-w2", "forward", {"eval_in_webview page-w2 history.forward()"}},
      {"bar-main", "reload", {"reload_webview page-main"}},
      {"page-w2", "home", {"navigate_webview page-w2 " + sign_in}},
      {"bar-w2", "minimize", {"minimize_window w2"}},
      {"bar-main", "maximize", {"maximize_window main"}},
      {"bar-main", "Back", {}},
      {"bar-main", " back", {}},
      {"bar-main", "fullscreen", {}},
      {"bar-main", "", {}},
      // The dialog has no page web view.
      {"choose-agency", "back", {}},
      {"choose-agency", "forward", {}},
      {"choose-agency", "reload", {}},
      {"choose-agency", "home", {}},
      {"bar-w2", "close", {"close_window w2"}},
      {"choose-agency", "close", {"close_window choose-agency"}},
  };
  // Back and forward run history scripts in the window's page web view, reload reloads it, and
  // home navigates it. Unknown words and the dialog's page actions change nothing, but each call
  // still resolves null. The close of w2 comes after every other w2 case.
  for (const auto& c : cases) {
    answers_.replies.clear();
    EXPECT_EQ(run(c.webview, "window_action", json{{"action", c.word}}), fw::Handling::Handled);
    EXPECT_EQ(effects(), c.effects) << c.webview << " " << c.word;
    EXPECT_EQ(answers_.lines(), Calls{resolved("null")}) << c.word;
  }
  // window_action leaves no frame entry behind for main.
  EXPECT_FALSE(app_.windows.contains("w2"));
  EXPECT_TRUE(app_.windows.contains("main"));
  EXPECT_FALSE(frames().find("main"));
}

TEST_F(Commands, MaximizeTwiceReturnsTheWindowToWhereItStarted) {
  run("bar-main", "window_action", json{{"action", "maximize"}});
  EXPECT_TRUE(app_.windows.at("main").maximized);
  run("bar-main", "window_action", json{{"action", "maximize"}});
  // The second maximize finds the window maximised and unmaximises it. run cleared the first
  // call's effects, so only this one is left.
  EXPECT_EQ(effects(), Calls{"unmaximize_window main"});
  EXPECT_FALSE(app_.windows.at("main").maximized);
}

TEST_F(Commands, HomeGoesWhereAWindowWouldBeginNowNotWhereThisOneBegan) {
  // The stored addresses are read on each home. Once the main agency is set as well, it wins over
  // the signed-in page.
  app_.state<SignedIn>().set(Url::parse("https://signed.example.com/panel").value());
  run("bar-main", "window_action", json{{"action", "home"}});
  app_.state<MainAgency>().set(Url::parse("https://agency.example.com/panel").value());
  run("bar-main", "window_action", json{{"action", "home"}});
  EXPECT_EQ(effects(), Calls{"navigate_webview page-main https://agency.example.com/panel"});
}

TEST_F(Commands, FailedWindowRequestsStillAnswerNull) {
  for (const std::string op : {"close_window", "reload_webview", "eval_in_webview"}) {
    app_.failing.insert(op);
  }
  for (const std::string word : {"close", "reload", "back"}) {
    run("bar-main", "window_action", json{{"action", word}});
  }
  // A failed close, reload or history script still gets a null reply.
  EXPECT_EQ(answers_.lines(), Calls(3, resolved("null")));
}

TEST_F(Commands, AnActionThatCannotBeReadRejectsTheCallAndDoesNothing) {
  // An action field that is missing, null, a number or an array is refused, and so is a key in the
  // wrong case, an array payload or raw bytes.
  const fw::Payload payloads[] = {json::object(),
                                  json{{"action", nullptr}},
                                  json{{"action", 3}},
                                  json{{"action", json::array({"close"})}},
                                  json{{"Action", "close"}},
                                  json::array({"close"}),
                                  fw::RawBytes{'c'}};
  for (const auto& payload : payloads) {
    answers_.replies.clear();
    EXPECT_EQ(run("bar-main", "window_action", payload), fw::Handling::Handled);
    ASSERT_EQ(answers_.replies.size(), 1u);
    EXPECT_EQ(answers_.replies[0].kind, fw::Reply::Kind::Rejected);
    // The rejection text is exactly the message string_argument gives for the same payload. The
    // recorded calls stay empty, so nothing is even queried.
    EXPECT_EQ(answers_.lines()[0],
              rejected(fw::string_argument(payload, "action", "window_action").error().message));
    EXPECT_EQ(app_.calls, Calls{});
  }
  EXPECT_TRUE(app_.windows.contains("main"));
}

// --- toggle_fullscreen ----------------------------------------------------------------------

TEST_F(Commands, ToggleFullscreenTwiceReturnsToTheFormerModeAndTheBarFollowsEachTime) {
  // With an inner size of 1000 x 700, the bar takes the top 40 px and the page the remaining 660.
  app_.windows.at("main").inner_size = {1000, 700};
  run("bar-main", "toggle_fullscreen");
  Calls first = app_.calls;
  run("bar-main", "toggle_fullscreen");
  Calls second = app_.calls;

  EXPECT_EQ(answers_.lines(), Calls(2, resolved("null")));
  const auto ops_of = [](const Calls& calls) {
    Calls out;
    for (const auto& call : calls) {
      if (call.starts_with("set_window_fullscreen") || call.starts_with("set_webview_bounds") ||
          call.starts_with("set_window_shape") || call.starts_with("eval_in_webview")) {
        // Cuts each pushed script at its call, so only the operation and its web view are
        // compared.
        out.push_back(call.substr(0, call.find(" window.__frame")));
      }
    }
    return out;
  };
  // On: laid out again, the plain rectangle, then the record.
  EXPECT_EQ(ops_of(first),
            (Calls{"set_window_fullscreen main on", "set_webview_bounds bar-main 0,0 1000x40",
                   "set_webview_bounds page-main 0,40 1000x660", "set_window_shape main none",
                   "eval_in_webview bar-main"}));
  EXPECT_NE(first.back().find("\"fullscreen\":true"), std::string::npos);
  // Off: the rounded outline comes back.
  EXPECT_EQ(ops_of(second).front(), "set_window_fullscreen main off");
  EXPECT_TRUE(app_.windows.at("main").shape.has_value());
  EXPECT_NE(app_.windows.at("main").shape, std::optional<fw::WindowShape>{});
  EXPECT_NE(second.back().find("\"fullscreen\":false"), std::string::npos);
  EXPECT_FALSE(app_.windows.at("main").fullscreen);
  EXPECT_FALSE(frames().find("main")->fullscreen);
}

TEST_F(Commands, ToggleFullscreenRecordsTheModeAskedForEvenWhenTheWindowSaysNo) {
  const struct {
    std::string failing;
    bool was_fullscreen;
    bool recorded;
  } cases[] = {
      // A failed query turns fullscreen on.
      {"window_is_fullscreen", true, true},
      {"set_window_fullscreen", false, true},
      {"set_window_fullscreen", true, false},
  };
  // Each case replaces the failure set but keeps w2's entry. When setting fullscreen fails, the
  // entry still records the mode asked for: on from off, off from on.
  for (const auto& c : cases) {
    app_.failing = {c.failing};
    app_.windows.at("w2").fullscreen = c.was_fullscreen;
    run("bar-w2", "toggle_fullscreen");
    EXPECT_EQ(frames().find("w2")->fullscreen, c.recorded) << c.failing;
  }
}

}  // namespace
}  // namespace kelvaro::shell
