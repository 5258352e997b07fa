#include "src/main_agency.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "src/frame.h"
#include "src/places.h"
#include "tests/unit/fake/fake_app.h"
#include "tests/unit/recorded_traces.h"

namespace kelvaro::shell {
namespace {

namespace fs = std::filesystem;
using fw::testing::FakeApp;
using Calls = std::vector<std::string>;

// The dialog's texts, as the user reads them.
constexpr std::string_view kTitle = "بنگاه اصلی";
// Refusal for text that is empty once white space and slashes are dropped, whatever mix of spaces,
// non-breaking spaces, tabs, newlines and slashes it held.
constexpr std::string_view kNothingTyped = "نشانی بنگاه را بنویسید.";
// Refusal for a bare name when the origin's host is an IP address, so there is no host to put a
// subdomain under.
constexpr std::string_view kInvalidName = "این نام درست نیست.";
// Refusal for text that gives no acceptable address: a wrong scheme, a host without a dot, an IP
// literal, inner white space or a leading hyphen.
constexpr std::string_view kInvalidAddress = "این نشانی درست نیست.";
// Refusal for the platform's own root or www address rather than an agency; it names a bare user
// name as the expected input.
constexpr std::string_view kPlatformAddress =
    "این نشانیِ خود سامانه است؛ نام کاربری بنگاه را بنویسید، مثلاً qovel.";
// Rejection text when the chosen address cannot be written to disk; like kChosen, its last word
// holds a zero-width non-joiner.
constexpr std::string_view kNotStored =
    "بنگاه اصلی ذخیره نشد؛ دیسک پر است یا نمی"
    "\u200C"
    "توان روی آن نوشت.";
// Appended directly after a host by forgotten_note, so the leading space separates the host from
// the words.
constexpr std::string_view kForgotten = " دیگر بنگاه اصلی نیست";
// The last word carries a zero-width non-joiner between its two halves.
constexpr std::string_view kChosen =
    " بنگاه اصلی شد؛ برنامه همیشه با آن باز می"
    "\u200C"
    "شود";

// Builds Places from an origin through choose_places; the typed-text tests, dialog_state and the
// fixture state all take their Places from here.
Places places_of(std::string_view origin) { return choose_places(origin); }

// What the choice gives: the address's text, or the refusal's.
std::string outcome(const AgencyChoice& choice) {
  // An accepted choice holds a Url and yields its href. Otherwise the choice must hold a Refusal,
  // whose text is returned, so a single string comparison covers both outcomes.
  if (const auto* address = std::get_if<Url>(&choice)) return address->href();
  return std::string(refusal_text(std::get<Refusal>(choice)));
}

// --- The typed text -------------------------------------------------------------------------

struct TypedCase {
  std::string_view typed;
  // Compared with outcome(), so an address is written as its full href and a refusal as its exact
  // text.
  std::string expected;  // an address or a refusal text
};

// All cases share one Places built from the origin; the origin and the typed text go into each
// failure message, so a failing case can be found among many.
void expect_outcomes(std::string_view origin, const std::vector<TypedCase>& cases) {
  const Places places = places_of(origin);
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(main_agency_from_text(places, c.typed)), c.expected)
        << origin << " <" << c.typed << ">";
  }
}

// Bare names become a subdomain of the root host with /panel. Full domains keep the user name and
// port but drop the password, path, query and fragment, and they must be https with a dotted host
// that is not an IP literal. Subdomains of the root host are normalised to their panel, and the
// path form /e/<name> is kept lower-cased.
TEST(MainAgencyFromText, WithAnHttpsOrigin) {
  expect_outcomes(
      "https://kelvaro.com",
      {
          // Bare names: trimmed, slashes cut, lower-cased, then a subdomain of the root host.
          {"  Acme/ ", "https://acme.kelvaro.com/panel"},
          {"\tACME///\n", "https://acme.kelvaro.com/panel"},
          {"acme / ", "https://acme.kelvaro.com/panel"},
          {"\u00A0a-1\u3000", "https://a-1.kelvaro.com/panel"},
          {"\u212Acme", "https://kcme.kelvaro.com/panel"},  // the Kelvin sign lower-cases to k
          {"www", "https://www.kelvaro.com/panel"},
          {"localhost", "https://localhost.kelvaro.com/panel"},
          // Nothing but white space and slashes.
          {"", std::string(kNothingTyped)},
          {"   ", std::string(kNothingTyped)},
          {"///", std::string(kNothingTyped)},
          {" / / ", std::string(kNothingTyped)},
          {"\u2003/\u00A0/\n", std::string(kNothingTyped)},
          // Another domain: https with the panel path, user name and port kept; a password is
          // never stored.
          {"Agency.ir", "https://agency.ir/panel"},
          {"https://agency.ir/deals/1?x=2#top", "https://agency.ir/panel"},
          {"agency.ir/deals/", "https://agency.ir/panel"},
          {"https://user:pw@agency.ir:8443/x", "https://user@agency.ir:8443/panel"},
          {"http://agency.ir", std::string(kInvalidAddress)},
          {"ftp://agency.ir", std::string(kInvalidAddress)},
          {"https://agency", std::string(kInvalidAddress)},
          {"1.2.3.4", std::string(kInvalidAddress)},
          {"https://10.0.0.1:8080", std::string(kInvalidAddress)},
          {"https://[::1]", std::string(kInvalidAddress)},
          {"two words", std::string(kInvalidAddress)},
          {"-acme", std::string(kInvalidAddress)},
          {"https://", std::string(kInvalidAddress)},
          // The platform's own addresses.
          {"kelvaro.com", std::string(kPlatformAddress)},
          {"www.kelvaro.com", std::string(kPlatformAddress)},
          {"https://kelvaro.com/about", std::string(kPlatformAddress)},
          {"acme.kelvaro.com", "https://acme.kelvaro.com/panel"},
          {"https://ACME.kelvaro.com/panel/deals?x=1", "https://acme.kelvaro.com/panel"},
          {"kelvaro.com/e/Acme/", "https://kelvaro.com/e/acme/panel"},
      });
}

// Under a local http origin, names and subdomains of localhost take http and port 8080. A foreign
// domain typed without a scheme is refused, yet the same domain with an explicit https scheme is
// accepted.
TEST(MainAgencyFromText, WithALocalHttpOrigin) {
  expect_outcomes("http://localhost:8080",
                  {
                      {"acme", "http://acme.localhost:8080/panel"},
                      {"agency.ir", std::string(kInvalidAddress)},
                      {"https://agency.ir", "https://agency.ir/panel"},
                      {"acme.localhost", "http://acme.localhost:8080/panel"},
                      {"localhost", "http://localhost.localhost:8080/panel"},
                      {"http://localhost:8080/", std::string(kPlatformAddress)},
                  });
}

// The same refusal comes for an IPv4 and for a bracketed IPv6 origin host.
TEST(MainAgencyFromText, AnOriginOnAnIpAddressRefusesBareNames) {
  expect_outcomes("http://127.0.0.1:8080", {{"acme", std::string(kInvalidName)}});
  expect_outcomes("http://[::1]:8080", {{"acme", std::string(kInvalidName)}});
}

// The origin's user name and port carry over into the subdomain address built from a bare name.
TEST(MainAgencyFromText, ANameKeepsTheOriginsUserInfoAndPort) {
  expect_outcomes("https://me@kelvaro.com:8443",
                  {{"Acme", "https://me@acme.kelvaro.com:8443/panel"}});
}

// --- Texts and arithmetic -------------------------------------------------------------------

TEST(MainAgencyTexts, AreTheOnesTheUserReads) {
  // The notes are the host followed by a fixed text, so a test can build the expected string by
  // plain concatenation.
  EXPECT_EQ(refusal_text(Refusal::NotStored), kNotStored);
  EXPECT_EQ(forgotten_note("acme.kelvaro.com"), "acme.kelvaro.com" + std::string(kForgotten));
  EXPECT_EQ(chosen_note("agency.ir"), "agency.ir" + std::string(kChosen));
}

// Each expected point is the window's physical position divided by the scale, plus half the gap
// between the window's logical size and the 420 by 360 dialog. For scale 1.5, x is 300/1.5 = 200
// plus (1920/1.5 - 420)/2 = 430, giving 630, and y is 100 plus (820 - 360)/2 = 230, giving 330.
// Negative results are kept, and at scale 2 half pixels survive as -159.25 and -154.25.
TEST(DialogPosition, CentresTheDialogOnTheWindowInItsLogicalPixelsUnroundedAndUnclamped) {
  const struct {
    double scale;
    fw::PhysicalPosition position;
    fw::PhysicalSize size;
    fw::LogicalPosition expected;
  } cases[] = {
      {1.5, {300, 150}, {1920, 1230}, {630.0, 330.0}},
      {1.0, {0, 0}, {1280, 820}, {430.0, 230.0}},
      {1.0, {-1920, -10}, {1280, 820}, {-1490.0, 220.0}},
      {2.0, {1, 1}, {201, 101}, {-159.25, -154.25}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dialog_position(c.scale, c.position, c.size), c.expected) << c.scale;
  }
}

// --- The commands through the application ---------------------------------------------------

class MainAgencyChoice : public testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, so pattern then names the new empty folder. MainAgency
  // starts with no address, backed by main-agency.txt inside that folder.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvaro-main-agency-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    app_.manage_state(Frames{});
    app_.manage_state(MainAgency(StoredAddress(folder_ / "main-agency.txt", std::nullopt)));
    app_.manage_state(places_of("https://kelvaro.com"));
    // Each window lists its web views: bar-* receives title-bar scripts and notes, and page-* is
    // the one navigated to the panel.
    app_.add_window("main", {"bar-main", "page-main"});
    app_.add_window("w1", {"bar-w1", "page-w1"});
  }
  // remove_all also takes away any folder a test makes in place of the stored file.
  void TearDown() override { fs::remove_all(folder_); }

  // Calls the command as the web view would and keeps what the page receives.
  template <class Command>
  void call(Command command, std::string_view name, std::string webview, std::string window,
            nlohmann::json payload = nlohmann::json::object()) {
    // Replies are appended to replies_, and deferred replies run at once, so an answer is recorded
    // by the time the command returns unless the FakeApp holds the work back.
    auto channel = std::make_shared<fw::AnswerChannel>(
        std::string(name), [this](fw::Reply r) { replies_.push_back(std::move(r)); },
        [](std::function<void()> later) { later(); });
    command(app_, fw::Invocation{std::move(webview), std::move(window), std::string(name),
                                 std::move(payload), fw::Responder(channel)});
  }
  // Invokes toggle_pin as the window's title bar would, from bar-<window> inside <window>.
  void star(std::string window) { call(toggle_pin, "toggle_pin", "bar-" + window, window); }
  // By default the call comes from the dialog's own web view and window, both named choose-agency,
  // which is what choose_main_agency accepts.
  void choose(nlohmann::json payload, std::string webview = "choose-agency",
              std::string window = "choose-agency") {
    call(choose_main_agency, "choose_main_agency", std::move(webview), std::move(window),
         std::move(payload));
  }
  // Sets the state directly, without the command; value() throws if the text does not parse. The
  // stored file exists afterwards, as the star test checks.
  void set_main_agency(std::string_view address) {
    app_.state<MainAgency>().set(Url::parse(address).value());
  }
  // Reads the whole file as text. nullopt means it could not be opened, as when it was never
  // written or has been removed.
  std::optional<std::string> stored() const {
    std::ifstream file(folder_ / "main-agency.txt");
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::optional<std::string> main_agency() {
    const auto value = app_.state<MainAgency>().get();
    if (!value) return std::nullopt;
    return value->href();
  }
  // Builds the exact recorded call for a note script evaluated in a title bar, so expected effects
  // compare as plain strings.
  static std::string note_in(std::string_view bar, std::string_view text) {
    return "eval_in_webview " + std::string(bar) + " " + note_script(text);
  }
  // The pushed frame state is pinned exactly when an agency is given, and every other field stays
  // at its default.
  static std::string star_in(std::string_view bar, std::optional<std::string> agency) {
    FrameState state;
    state.pinned = agency.has_value();
    state.agency = std::move(agency);
    return "eval_in_webview " + std::string(bar) + " " + frame_push_script(state);
  }
  // The evaluated scripts, navigations and closings, in order.
  Calls effects() const {
    // Keeps only what the user would see, in the order it happened, dropping queries, spawns,
    // enabling and focusing.
    Calls out;
    for (const auto& c : app_.calls) {
      if (c.starts_with("eval_in_webview") || c.starts_with("navigate_webview") ||
          c.starts_with("close_window")) {
        out.push_back(c);
      }
    }
    return out;
  }
  void expect_resolved_null() {
    // ASSERT stops the test before indexing when no reply, or more than one, arrived.
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].kind, fw::Reply::Kind::Resolved);
    EXPECT_EQ(replies_[0].json, "null");
  }
  void expect_rejected(std::string_view text) {
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].kind, fw::Reply::Kind::Rejected);
    // A rejection carries its text as a JSON string, so the expected value is quoted and escaped
    // by dump.
    EXPECT_EQ(replies_[0].json, nlohmann::json(text).dump());
  }

  fs::path folder_;
  FakeApp app_;
  std::vector<fw::Reply> replies_;
};

// With no main agency, the star opens a fixed 420 by 360 undecorated dialog centred over main,
// using the first DialogPosition case's numbers, and owned by main. Main is disabled while w1
// stays enabled, and one listener on the dialog later gives main back. The agency stays unset.
TEST_F(MainAgencyChoice, StarWithoutAnAgencyOpensTheDialogOverMainAndDisablesMain) {
  app_.windows["main"].scale = 1.5;
  app_.windows["main"].outer_position = {300, 150};
  app_.windows["main"].outer_size = {1920, 1230};
  star("w1");
  expect_resolved_null();
  ASSERT_TRUE(app_.window_settings.contains("choose-agency"));
  const fw::WindowSettings& s = app_.window_settings["choose-agency"];
  EXPECT_EQ(s.title, kTitle);
  EXPECT_EQ(s.inner_size, (fw::LogicalSize{420, 360}));
  EXPECT_EQ(s.position, (fw::LogicalPosition{630, 330}));
  EXPECT_EQ(s.owner, "main");
  EXPECT_EQ(s.decorations, fw::Toggle::Off);
  EXPECT_EQ(s.taskbar_entry, fw::Toggle::Off);
  EXPECT_EQ(s.resizable, fw::Toggle::Off);
  EXPECT_EQ(s.minimizable, fw::Toggle::Off);
  EXPECT_EQ(s.maximizable, fw::Toggle::Off);
  EXPECT_EQ(s.visible, fw::Toggle::On);
  EXPECT_EQ(s.takes_focus, fw::Toggle::On);
  EXPECT_EQ(s.background, (fw::Rgba{248, 249, 255, 255}));
  const fw::WebviewDescription& page = app_.descriptions["choose-agency"];
  EXPECT_EQ(page.first_address.url(), "app://local/choose-agency.html");
  EXPECT_EQ(page.kind, fw::WebviewKind::LightLocal);
  EXPECT_EQ(page.background, (fw::Rgba{248, 249, 255, 255}));
  EXPECT_EQ(page.zoom, fw::Toggle::Off);
  EXPECT_FALSE(page.injected_script || page.on_navigation || page.on_new_window ||
               page.on_page_load || page.on_title_changed || page.on_permission);
  EXPECT_FALSE(app_.windows["main"].enabled);
  EXPECT_TRUE(app_.windows["w1"].enabled);
  EXPECT_EQ(app_.windows["choose-agency"].listeners.size(), 1u);
  EXPECT_EQ(app_.calls_starting("build_webview_window").size(), 1u);
  EXPECT_EQ(app_.calls_starting("set_window_shape choose-agency").size(), 1u);
  EXPECT_EQ(main_agency(), std::nullopt);
}

// With on-demand spawning, the command's work waits in a spawned task; until run_pending runs it,
// neither the reply nor the dialog exists.
TEST_F(MainAgencyChoice, TheStarWaitsForTheWorkerBeforeDoingOrAnsweringAnything) {
  app_.spawn = FakeApp::Spawn::OnDemand;
  star("main");
  EXPECT_TRUE(replies_.empty());
  EXPECT_FALSE(app_.windows.contains("choose-agency"));
  app_.run_pending();
  expect_resolved_null();
  EXPECT_TRUE(app_.windows.contains("choose-agency"));
}

TEST_F(MainAgencyChoice, ClosingTheDialogGivesMainItsInputAndFocusBackAndKeepsNoAgency) {
  star("main");
  app_.calls.clear();
  // Closing runs the dialog's listener, which re-enables and then focuses main after the close
  // itself.
  EXPECT_TRUE(app_.close_window("choose-agency"));
  EXPECT_EQ(app_.calls, (Calls{"close_window choose-agency", "set_window_enabled main on",
                               "focus_window main"}));
  EXPECT_TRUE(app_.windows["main"].enabled);
  EXPECT_EQ(main_agency(), std::nullopt);
}

// enable_if_dialog_gone re-enables and focuses main only when no choose-agency window exists;
// while the dialog is present, main stays disabled.
TEST_F(MainAgencyChoice, ADialogGoneBeforeItsListenerCameStillGivesMainBack) {
  app_.windows["main"].enabled = false;
  enable_if_dialog_gone(app_, "main");
  EXPECT_TRUE(app_.windows["main"].enabled);
  EXPECT_TRUE(app_.windows["main"].focused);

  app_.windows["main"].enabled = false;
  app_.add_window("choose-agency", {"choose-agency"});
  enable_if_dialog_gone(app_, "main");
  EXPECT_FALSE(app_.windows["main"].enabled);
}

TEST_F(MainAgencyChoice, PlacementFallsBackToCentringWhenAQueryOfMainFails) {
  // Each turn removes the previous dialog and fails one query of main. The dialog then gets no
  // position, so it is centred, yet it is still owned by main and main is still disabled.
  for (const std::string failing :
       {"window_scale_factor", "window_outer_position", "window_outer_size"}) {
    app_.windows.erase("choose-agency");
    app_.failing = {failing};
    star("main");
    EXPECT_EQ(app_.window_settings["choose-agency"].position, std::nullopt) << failing;
    EXPECT_EQ(app_.window_settings["choose-agency"].owner, "main") << failing;
    EXPECT_FALSE(app_.windows["main"].enabled) << failing;
  }
}

// With no main window there is nothing to centre on, own the dialog or disable, so no listener is
// added either.
TEST_F(MainAgencyChoice, WithoutMainTheDialogIsCentredUnownedAndNothingIsDisabled) {
  app_.windows.erase("main");
  star("w1");
  expect_resolved_null();
  EXPECT_EQ(app_.window_settings["choose-agency"].position, std::nullopt);
  EXPECT_EQ(app_.window_settings["choose-agency"].owner, std::nullopt);
  EXPECT_TRUE(app_.calls_starting("set_window_enabled").empty());
  EXPECT_TRUE(app_.windows["choose-agency"].listeners.empty());
}

// When building the window fails, the command still resolves null and skips disabling main and
// adding the listener, so main is not left disabled with no dialog whose closing would enable it.
TEST_F(MainAgencyChoice, AFailedBuildLeavesMainEnabledAndStillAnswers) {
  app_.failing = {"build_webview_window"};
  star("main");
  expect_resolved_null();
  EXPECT_TRUE(app_.windows["main"].enabled);
  EXPECT_TRUE(app_.calls_starting("set_window_enabled").empty());
  EXPECT_TRUE(app_.calls_starting("add_window_event_listener").empty());
}

// A second press while the dialog exists only looks it up and focuses it. The work still runs in a
// spawned task, and a second null reply arrives.
TEST_F(MainAgencyChoice, StarWhileTheDialogIsOpenOnlyBringsItToTheFront) {
  star("main");
  app_.calls.clear();
  star("w1");
  EXPECT_EQ(app_.calls, (Calls{"spawn_async", "get_webview_window choose-agency",
                               "focus_window choose-agency"}));
  ASSERT_EQ(replies_.size(), 2u);
  EXPECT_EQ(replies_[1].json, "null");
}

// With an agency set, the star forgets it instead of opening the dialog. The file is removed, each
// title bar gets an unpinned state with main's first, and the note goes only to the pressed
// window's bar.
TEST_F(MainAgencyChoice, StarWithAnAgencyForgetsItAndSaysSoInThePressedWindow) {
  set_main_agency("https://acme.kelvaro.com/panel");
  ASSERT_TRUE(stored());
  star("w1");
  expect_resolved_null();
  EXPECT_EQ(main_agency(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(effects(), (Calls{star_in("bar-main", std::nullopt), star_in("bar-w1", std::nullopt),
                              note_in("bar-w1", "acme.kelvaro.com" + std::string(kForgotten))}));
  EXPECT_FALSE(app_.windows.contains("choose-agency"));
}

// The dialog receives only the root host, as compact JSON without spaces.
TEST_F(MainAgencyChoice, DialogStateGivesTheRootHostCompactly) {
  call(dialog_state, "dialog_state", "choose-agency", "choose-agency");
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].json, "{\"root\":\"kelvaro.com\"}");
}

// The root host is given without the origin's port 8080.
TEST(DialogState, LeavesOutTheOriginsPort) {
  FakeApp app;
  app.manage_state(places_of("http://localhost:8080"));
  std::vector<fw::Reply> replies;
  auto channel = std::make_shared<fw::AnswerChannel>(
      "dialog_state", [&](fw::Reply r) { replies.push_back(std::move(r)); },
      [](std::function<void()> later) { later(); });
  dialog_state(app, fw::Invocation{"choose-agency", "choose-agency", "dialog_state",
                                   nlohmann::json::object(), fw::Responder(channel)});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].json, "{\"root\":\"localhost\"}");
}

// Choosing stores the normalised address, pushes a pinned state to every bar, navigates main's
// page, closes the dialog and then notes the choice in main's bar, in that order. Main ends
// enabled and focused through the dialog's listener.
TEST_F(MainAgencyChoice, ChoosingStoresPushesOpensThePanelClosesTheDialogAndNotesInMain) {
  star("w1");
  replies_.clear();
  app_.calls.clear();
  choose({{"address", "  Acme/ "}});
  expect_resolved_null();
  const std::string address = "https://acme.kelvaro.com/panel";
  EXPECT_EQ(main_agency(), address);
  EXPECT_EQ(stored(), address);
  EXPECT_EQ(effects(),
            (Calls{star_in("bar-main", "acme.kelvaro.com"), star_in("bar-w1", "acme.kelvaro.com"),
                   "navigate_webview page-main " + address, "close_window choose-agency",
                   note_in("bar-main", "acme.kelvaro.com" + std::string(kChosen))}));
  EXPECT_FALSE(app_.windows.contains("choose-agency"));
  EXPECT_TRUE(app_.windows["main"].enabled);
  EXPECT_TRUE(app_.windows["main"].focused);
}

// Each refusal rejects with its text and leaves the stored file, the visible effects and the
// dialog untouched. The dialog is added and removed per case so that each case starts alike.
TEST_F(MainAgencyChoice, EveryRefusalReachesThePageAndChangesNothing) {
  set_main_agency("https://old.kelvaro.com/panel");
  const std::string before = *stored();
  const struct {
    std::string typed;
    std::string_view text;
  } cases[] = {
      {" / ", kNothingTyped},
      {"two words", kInvalidAddress},
      {"www.kelvaro.com", kPlatformAddress},
  };
  for (const auto& c : cases) {
    app_.add_window("choose-agency", {"choose-agency"});
    replies_.clear();
    app_.calls.clear();
    choose({{"address", c.typed}});
    expect_rejected(c.text);
    EXPECT_TRUE(effects().empty()) << c.typed;
    EXPECT_EQ(stored(), before) << c.typed;
    EXPECT_TRUE(app_.windows.contains("choose-agency")) << c.typed;
    app_.windows.erase("choose-agency");
  }
}

// The choice is rejected with the storing text. The earlier agency stays in memory, nothing
// visible happens, and exactly one trace line names the failed rename.
TEST_F(MainAgencyChoice, AChoiceTheDiskDoesNotKeepIsRefusedAndChangesNothing) {
  set_main_agency("https://old.kelvaro.com/panel");
  // A folder where the file goes: the new file cannot be put in its place.
  fs::remove(folder_ / "main-agency.txt");
  fs::create_directories(folder_ / "main-agency.txt" / "taken");
  app_.add_window("choose-agency", {"choose-agency"});
  app_.calls.clear();
  // Collects the trace lines written while it is alive.
  test_support::RecordedTraces traces;
  choose({{"address", "acme"}});
  expect_rejected(kNotStored);
  EXPECT_EQ(main_agency(), "https://old.kelvaro.com/panel");
  EXPECT_TRUE(effects().empty());  // no star, no navigation, the dialog stays
  EXPECT_TRUE(app_.windows.contains("choose-agency"));
  ASSERT_EQ(traces.lines().size(), 1u);
  EXPECT_TRUE(traces.lines()[0].starts_with("storing the main agency: cannot rename over "))
      << traces.lines()[0];

  // Once the disk takes it, the same choice goes through.
  fs::remove_all(folder_ / "main-agency.txt");
  // Once the blocking folder is gone, the same input is accepted and written to the file.
  replies_.clear();
  choose({{"address", "acme"}});
  expect_resolved_null();
  EXPECT_EQ(stored(), "https://acme.kelvaro.com/panel");
}

// Uses its own app holding only IP-origin Places and a dialog window; the bare name comes back to
// the caller as the kInvalidName rejection.
TEST_F(MainAgencyChoice, TheBareNameRefusalOnAnIpOriginReachesThePage) {
  FakeApp app;
  app.manage_state(places_of("http://127.0.0.1:8080"));
  app.add_window("choose-agency", {"choose-agency"});
  std::vector<fw::Reply> replies;
  auto channel = std::make_shared<fw::AnswerChannel>(
      "choose_main_agency", [&](fw::Reply r) { replies.push_back(std::move(r)); },
      [](std::function<void()> later) { later(); });
  choose_main_agency(app,
                     fw::Invocation{"choose-agency", "choose-agency", "choose_main_agency",
                                    nlohmann::json{{"address", "acme"}}, fw::Responder(channel)});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].json, nlohmann::json(kInvalidName).dump());
}

// The call comes from bar-main, in a window holding two web views. It is rejected with
// not_single_webview_text even though its payload lacks address, so the caller check comes before
// the argument is read.
TEST_F(MainAgencyChoice, ACallerBesideAnotherWebViewIsRejectedBeforeItsArgumentIsRead) {
  choose(nlohmann::json::object(), "bar-main", "main");
  expect_rejected(not_single_webview_text("choose_main_agency"));
  EXPECT_TRUE(effects().empty());
}

// A missing, null or numeric address gets an invalid-args rejection naming the argument and the
// command, and no state or effect changes.
TEST_F(MainAgencyChoice, AMissingOrNonStringAddressGetsTheInvalidArgumentRejection) {
  app_.add_window("choose-agency", {"choose-agency"});
  for (const nlohmann::json& payload :
       {nlohmann::json::object(), nlohmann::json{{"address", nullptr}},
        nlohmann::json{{"address", 7}}}) {
    replies_.clear();
    choose(payload);
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].kind, fw::Reply::Kind::Rejected);
    EXPECT_TRUE(
        replies_[0].json.starts_with("\"invalid args `address` for command "
                                     "`choose_main_agency`"))
        << replies_[0].json;
  }
  EXPECT_EQ(main_agency(), std::nullopt);
  EXPECT_TRUE(effects().empty());
}

// Without main, the choice is still stored, pushed to w1's bar, and the dialog closes, but no page
// is navigated and no note is shown.
TEST_F(MainAgencyChoice, WithoutMainTheChoiceIsStoredAndTheDialogClosedButNothingOpensOrNotes) {
  app_.windows.erase("main");
  app_.add_window("choose-agency", {"choose-agency"});
  choose({{"address", "agency.ir"}});
  expect_resolved_null();
  EXPECT_EQ(main_agency(), "https://agency.ir/panel");
  EXPECT_EQ(effects(), (Calls{star_in("bar-w1", "agency.ir"), "close_window choose-agency"}));
}

// When main holds only its bar, the navigation is skipped while the pushes, the close and the note
// still happen.
TEST_F(MainAgencyChoice, WithoutMainsPageTheOtherStepsStillRun) {
  app_.windows["main"].webviews = {"bar-main"};
  app_.add_window("choose-agency", {"choose-agency"});
  choose({{"address", "acme"}});
  expect_resolved_null();
  EXPECT_EQ(effects(), (Calls{star_in("bar-main", "acme.kelvaro.com"),
                              star_in("bar-w1", "acme.kelvaro.com"), "close_window choose-agency",
                              note_in("bar-main", "acme.kelvaro.com" + std::string(kChosen))}));
}

// Failures of navigation, closing and script evaluation after the choice still resolve null and
// leave the agency stored.
TEST_F(MainAgencyChoice, FailingWindowOperationsAfterTheChoiceAreIgnored) {
  app_.add_window("choose-agency", {"choose-agency"});
  app_.failing = {"navigate_webview", "close_window", "eval_in_webview"};
  choose({{"address", "acme"}});
  expect_resolved_null();
  EXPECT_EQ(main_agency(), "https://acme.kelvaro.com/panel");
}

}  // namespace
}  // namespace kelvaro::shell
