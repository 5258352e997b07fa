/*
 * Exercises the shell's startup and window code against FakeApp, which records every framework
 * call in order and can be made to fail named steps. The Shell fixture gives each test a fresh
 * temporary data folder, removed afterwards, and registers Signals, Frames and Places as run_app
 * does. setup then loads the stored agencies and builds the main window. open_extra_window adds
 * numbered windows, and the run callbacks handle second launches and the end of the run. Tests
 * check window settings, webview bounds, injected page scripts, the bar's first push and, where it
 * matters, the order of calls.
 */
#include "src/lib.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "src/frame.h"
#include "src/labels.h"
#include "src/signals.h"
#include "tests/unit/fake/fake_app.h"

namespace kelvaro::shell {
namespace {

namespace fs = std::filesystem;
using fw::testing::FakeApp;
using Calls = std::vector<std::string>;

Url url_of(std::string_view text) { return Url::parse(text).value(); }

// Counts overlapping matches too, since each search resumes one past the last hit: count("aaa",
// "aa") is 2.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The shared states run_app registers, in its order.
void manage_run_states(FakeApp& app, const Places& places) {
  // Same order as run_app registers them.
  app.manage_state(Signals{});
  app.manage_state(Frames{});
  app.manage_state(places);
}

// A fake application as run_app leaves it: its states registered, the data folder empty.
class Shell : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces XXXXXX in place with a unique suffix and creates the folder; a null result
    // ends the test. data_dir is a subfolder that does not exist yet, so tests can check that
    // setup writes nothing.
    std::string pattern = (fs::temp_directory_path() / "kelvaro-lib-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    app_.data_dir = (dir_ / "com.kelvaro.desktop").string();
    manage_run_states(app_, places_);
  }
  // Removes the whole temporary tree, stored files included.
  void TearDown() override { fs::remove_all(dir_); }

  void store(std::string_view file, std::string_view text) const {
    // Creates the data folder on demand, then writes the file setup will read back.
    fs::create_directories(app_.data_dir);
    std::ofstream(fs::path(app_.data_dir) / file) << text;
  }
  const std::string& page_script(const std::string& window) const {
    // at() and * assume the window's page was described with an injected script.
    return *app_.descriptions.at(page_label(window)).injected_script;
  }

  fs::path dir_;
  FakeApp app_;
  // The base address and host every test uses unless it builds its own Places.
  Places places_{url_of("https://kelvaro.com"), "kelvaro.com"};
};

// --- setup ----------------------------------------------------------------------------------

TEST_F(Shell, FirstRunOpensTheMainWindowOnTheStartPageBelowItsTitleBar) {
  // A preset user agent, so the suffix prepare_page appends can be checked.
  app_.user_agents["page-main"] = "Mozilla/5.0 (X11) AppleWebKit/605.1.15";
  ASSERT_TRUE(setup(app_, places_));

  // One window, shown only once it is complete: its title bar above its page, placed, shaped,
  // listened to, its bar told the window's state and its page tuned.
  ASSERT_EQ(app_.windows.size(), 1u);
  const auto& main = app_.windows.at("main");
  EXPECT_EQ(main.webviews, (Calls{"bar-main", "page-main"}));
  // show_window must be the last call: the window is shown only after everything else is attached.
  EXPECT_EQ(app_.calls.back(), "show_window main");  // the order is the behaviour here
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.shape.has_value());
  EXPECT_GE(main.resize_ring_refreshes, 1);
  EXPECT_EQ(main.listeners.size(), 1u);
  // The caption starts as kPersianName's text, the fallback title.
  EXPECT_EQ(main.title, "\u06A9\u0644\u0648\u0627\u0631\u0648");

  // The 1280x820 inner area is split into a 40-pixel bar on top and the 780-pixel page below (40 +
  // 780 = 820); the physical bounds carry the same numbers.
  const fw::LogicalBounds bar_area{{0, 0}, {1280, 40}};
  const fw::LogicalBounds page_area{{0, 40}, {1280, 780}};
  EXPECT_EQ(app_.added_bounds.at("bar-main"), bar_area);
  EXPECT_EQ(app_.added_bounds.at("page-main"), page_area);
  EXPECT_EQ(app_.webview_bounds.at("bar-main"), (fw::PhysicalBounds{{0, 0}, {1280, 40}}));
  EXPECT_EQ(app_.webview_bounds.at("page-main"), (fw::PhysicalBounds{{0, 40}, {1280, 780}}));

  // The bar's latest script is the push of the default record.
  EXPECT_EQ(app_.scripts.at("bar-main").back(),
            "window.__frame && window.__frame({\"title\":\"\",\"dark\":false,"
            "\"loading\":false,\"maximized\":false,\"fullscreen\":false,\"focused\":false,"
            "\"agency\":null,\"pinned\":false})");
  // prepare_page appends its own token to the page's existing user agent.
  EXPECT_EQ(app_.user_agents.at("page-main"),
            "Mozilla/5.0 (X11) AppleWebKit/605.1.15 KelvaroDesktop/0.6.2");
  // Exactly one load-failure handler is attached to the page.
  EXPECT_EQ(app_.load_failed.at("page-main").size(), 1u);

  EXPECT_EQ(app_.state<Frames>().find("main"), FrameState{});
  EXPECT_EQ(app_.state<MainAgency>().get(), std::nullopt);
  EXPECT_EQ(app_.state<SignedIn>().get(), std::nullopt);
  // setup only reads stored files; the data folder is never created.
  EXPECT_FALSE(fs::exists(app_.data_dir));  // setup writes nothing

  const fw::WebviewDescription& page = app_.descriptions.at("page-main");
  EXPECT_EQ(page.first_address.url(), "app://local/index.html");
  EXPECT_EQ(page.background, (fw::Rgba{248, 249, 255, 255}));
  EXPECT_EQ(page.zoom, fw::Toggle::On);
  // With no stored main agency, home and start are both the base's /login/app, and each appears
  // twice in the page script.
  EXPECT_EQ(count(page_script("main"), "\"home\":\"https://kelvaro.com/login/app\""), 2u);
  EXPECT_EQ(count(page_script("main"), "\"start\":\"https://kelvaro.com/login/app\""), 2u);

  const fw::WebviewDescription& bar = app_.descriptions.at("bar-main");
  // The bar loads the local title-bar page with no injected script, and with zoom and keyboard
  // turned off.
  EXPECT_EQ(bar.first_address.url(), "app://local/titlebar.html");
  EXPECT_EQ(bar.injected_script, std::nullopt);
  EXPECT_EQ(bar.background, (fw::Rgba{4, 37, 76, 255}));
  EXPECT_EQ(bar.zoom, fw::Toggle::Off);
  EXPECT_EQ(bar.keyboard, fw::Toggle::Off);
}

TEST_F(Shell, TheMainWindowsTitleAndEventsReachItsTitleBarUntilItIsDestroyed) {
  ASSERT_TRUE(setup(app_, places_));

  // The page's title reaches the caption trimmed.
  app_.descriptions.at("page-main").on_title_changed("page-main", "  Deals\n");
  EXPECT_EQ(app_.windows.at("main").title, "Deals");

  app_.windows.at("main").maximized = true;
  // A Resized event while maximized clears the window shape and pushes maximized true to the bar.
  app_.fire("main", {fw::WindowEventKind::Resized, {1920, 1080}, {}, 1.0, fw::Toggle::Off});
  EXPECT_EQ(app_.windows.at("main").shape, std::nullopt);
  EXPECT_NE(app_.scripts.at("bar-main")
                .back()
                .find("{\"title\":\"Deals\",\"dark\":false,\"loading\":false,\"maximized\":true,"),
            std::string::npos);

  // Closing main removes its Frames record.
  ASSERT_TRUE(app_.close_window("main"));
  EXPECT_EQ(app_.state<Frames>().find("main"), std::nullopt);
}

TEST_F(Shell, SetupLoadsBothStoredAgenciesAndStartsOnTheMainOne) {
  // The trailing newline in the stored file is trimmed; home and start both follow the stored main
  // agency.
  store("main-agency.txt", "https://acme.kelvaro.com/panel\n");
  store("signed-in.txt", "https://kelvaro.com/e/beta/panel");
  ASSERT_TRUE(setup(app_, places_));

  EXPECT_EQ(app_.state<MainAgency>().get(), url_of("https://acme.kelvaro.com/panel"));
  EXPECT_EQ(app_.state<SignedIn>().get(), url_of("https://kelvaro.com/e/beta/panel"));
  EXPECT_EQ(count(page_script("main"), "\"home\":\"https://acme.kelvaro.com/panel\""), 2u);
  EXPECT_EQ(count(page_script("main"), "\"start\":\"https://acme.kelvaro.com/panel\""), 2u);
}

TEST_F(Shell, SetupWithoutADataFolderFailsBeforeAnythingIsRegistered) {
  // Without a data folder setup returns at once, before MainAgency is registered or any window is
  // built.
  app_.failing.insert("app_data_dir");
  const fw::Status status = setup(app_, places_);
  EXPECT_FALSE(status);
  EXPECT_EQ(status.error().message, "fake failure: app_data_dir");
  EXPECT_EQ(app_.try_state<MainAgency>(), nullptr);
  EXPECT_TRUE(app_.windows.empty());
}

TEST_F(Shell, SetupPassesOnTheFirstFailingWindowStepAndTakesAnUnfinishedWindowDown) {
  // Each case fails one window step. Failures before show_window take the window down, while a
  // failing show leaves a complete but hidden window. In every case the stored agencies stay
  // registered.
  const struct {
    const char* step;
    bool kept;  // the window was complete, so it stays (hidden) rather than being taken down
  } cases[] = {
      {"build_bare_window", false},
      {"add_child_webview", false},
      {"set_window_resizable", false},
      {"show_window", true},
  };
  for (const auto& c : cases) {
    // A fresh FakeApp per case, since each setup run registers states and builds windows.
    FakeApp app;
    app.data_dir = app_.data_dir;
    manage_run_states(app, places_);
    app.failing.insert(c.step);
    const fw::Status status = setup(app, places_);
    ASSERT_FALSE(status) << c.step;
    EXPECT_EQ(status.error().message, "fake failure: " + std::string(c.step));
    // The stored agencies stay registered; the window is never shown.
    EXPECT_NE(app.try_state<SignedIn>(), nullptr) << c.step;
    EXPECT_EQ(app.windows.contains("main"), c.kept) << c.step;
    EXPECT_FALSE(c.kept && app.windows.at("main").visible) << c.step;
  }
}

TEST_F(Shell, ApplicationWindowsAreUndecoratedHiddenUntilShownCentredAndNoSmallerThan380By560) {
  ASSERT_TRUE(setup(app_, places_));
  // WINDOW_COUNTER is shared by every test, so the next extra label is its current value plus one.
  const std::string extra = "w" + std::to_string(WINDOW_COUNTER.load() + 1);
  ASSERT_TRUE(open_extra_window(app_, url_of("https://kelvaro.com/x"), places_,
                                url_of("https://kelvaro.com/"), "page-main"));
  // Every setting, so that one nobody asked for shows up too.
  const auto settings = [](const fw::WindowSettings& s) {
    // std::tie turns every field into one tuple comparison, so a single unexpected value fails the
    // case.
    return std::tie(s.label, s.title, s.inner_size, s.min_inner_size, s.visible, s.decorations,
                    s.background, s.position, s.owner, s.taskbar_entry, s.resizable, s.minimizable,
                    s.maximizable, s.takes_focus);
  };
  const struct {
    std::string window;
    fw::LogicalSize size;
  } cases[] = {{"main", {1280, 820}}, {extra, {1100, 760}}};
  for (const auto& c : cases) {
    // Starts from default settings and sets only what the windows change; position stays unset.
    fw::WindowSettings expected;
    expected.label = c.window;
    expected.title = "\u06A9\u0644\u0648\u0627\u0631\u0648";
    expected.inner_size = c.size;
    expected.min_inner_size = fw::LogicalSize{380, 560};
    expected.visible = fw::Toggle::Off;
    expected.decorations = fw::Toggle::Off;
    expected.background = fw::Rgba{4, 37, 76, 255};
    // No position: centred on the screen. The rest keeps the framework's defaults.
    ASSERT_TRUE(app_.window_settings.contains(c.window)) << c.window;
    EXPECT_TRUE(settings(app_.window_settings.at(c.window)) == settings(expected)) << c.window;
  }
}

// --- window() -------------------------------------------------------------------------------

TEST_F(Shell, PageScriptCarriesTheShellInfoInBothPlacesAndNoPlaceholder) {
  // window() reads MainAgency and SignedIn directly, so they are registered here without setup,
  // backed by files in the temporary folder.
  app_.manage_state(MainAgency(StoredAddress(dir_ / "m", std::nullopt)));
  app_.manage_state(SignedIn(StoredAddress(dir_ / "s", std::nullopt)));
  // An address that holds the placeholder's text survives the single pass.
  const Url start = url_of("https://kelvaro.com/__SHELL__/x");
  const fw::WebviewDescription page = window(app_, "main", fw::FirstAddress::local("index.html"),
                                             places_, start);

  const std::string& script = *page.injected_script;
  // The shell info JSON appears twice, opening with the gateway list and closing with start and
  // version.
  EXPECT_EQ(
      count(script, "{\"gateways\":[\"pay.sepanta-gateway.ir\",\"card.sepanta-network.ir\"],"), 2u);
  EXPECT_EQ(count(script, "\"start\":\"https://kelvaro.com/__SHELL__/x\",\"version\":\"0.6.2\"}"),
            2u);
  EXPECT_EQ(count(script, "__SHELL__"), 2u);  // only the two inside the start address
  // The copy in the leading comment stays on the comment's line.
  EXPECT_TRUE(script.starts_with("//"));
  EXPECT_LT(script.find("\"version\":\"0.6.2\"}"), script.find('\n'));
  EXPECT_EQ(page.label, "page-main");
  // Describing creates nothing.
  EXPECT_TRUE(app_.windows.empty() && app_.descriptions.empty() && app_.scripts.empty());
}

// --- open_extra_window ----------------------------------------------------------------------

TEST_F(Shell, ExtraWindowTakesTheNextNumberTheOpenersStartAndTheCurrentHome) {
  // The main agency is changed after setup to show that an extra window's home follows the current
  // value while its start is the one passed in.
  ASSERT_TRUE(setup(app_, places_));
  app_.state<MainAgency>().set(url_of("https://acme.kelvaro.com/panel"));
  const std::uint64_t n = WINDOW_COUNTER.load() + 1;
  const std::string label = "w" + std::to_string(n);

  const auto opened = open_extra_window(app_, url_of("https://acme.kelvaro.com/panel/deals/7"),
                                        places_, url_of("https://kelvaro.com/login/app"),
                                        "page-main");

  ASSERT_TRUE(opened);
  EXPECT_EQ(opened.value(), "page-" + label);

  const auto& window = app_.windows.at(label);
  EXPECT_EQ(window.webviews, (Calls{"bar-" + label, "page-" + label}));
  // The 1100x760 window gives a 40-pixel bar and a 720-pixel page.
  EXPECT_EQ(app_.added_bounds.at("bar-" + label), (fw::LogicalBounds{{0, 0}, {1100, 40}}));
  EXPECT_EQ(app_.added_bounds.at("page-" + label), (fw::LogicalBounds{{0, 40}, {1100, 720}}));
  EXPECT_EQ(app_.webview_bounds.at("bar-" + label), (fw::PhysicalBounds{{0, 0}, {1100, 40}}));
  EXPECT_EQ(app_.webview_bounds.at("page-" + label), (fw::PhysicalBounds{{0, 40}, {1100, 720}}));
  // The first push carries the main agency set before the window was made.
  EXPECT_NE(app_.scripts.at("bar-" + label)
                .front()
                .find("\"agency\":\"acme.kelvaro.com\",\"pinned\":true})"),
            std::string::npos);
  // The fake's fresh page has an empty user agent, so only the appended token, with its leading
  // space, remains.
  EXPECT_EQ(app_.user_agents.at("page-" + label), " KelvaroDesktop/0.6.2");
  EXPECT_EQ(app_.load_failed.at("page-" + label).size(), 1u);
  // Shown once complete, then given the focus: the order is the behaviour here.
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.focused);
  // The last two calls must be show and then focus.
  const Calls last_two(app_.calls.end() - 2, app_.calls.end());
  EXPECT_EQ(last_two, (Calls{"show_window " + label, "focus_window " + label}));
  EXPECT_EQ(app_.descriptions.at("page-" + label).first_address.url(),
            "https://acme.kelvaro.com/panel/deals/7");
  EXPECT_EQ(app_.descriptions.at("page-" + label).opener, "page-main");
  EXPECT_EQ(count(page_script(label), "\"home\":\"https://acme.kelvaro.com/panel\""), 2u);
  EXPECT_EQ(count(page_script(label), "\"start\":\"https://kelvaro.com/login/app\""), 2u);
}

TEST_F(Shell, AFailedExtraWindowShowsNothingAndUsesUpItsNumber) {
  ASSERT_TRUE(setup(app_, places_));
  // The label number is taken before the failure, so the next success gets n + 1, not n.
  const std::uint64_t n = WINDOW_COUNTER.load() + 1;
  app_.failing.insert("add_child_webview");
  const auto opened = open_extra_window(app_, url_of("https://kelvaro.com/x"), places_,
                                        url_of("https://kelvaro.com/"), "page-main");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "fake failure: add_child_webview");
  // The half-built window is gone, and a late push for every window brings no record of it back.
  const std::string failed = "w" + std::to_string(n);
  EXPECT_FALSE(app_.windows.contains(failed));
  EXPECT_EQ(app_.windows.size(), 1u);
  // push_frame for the failed label creates no record.
  push_frame(app_, failed);
  EXPECT_EQ(app_.state<Frames>().find(failed), std::nullopt);

  app_.failing.clear();
  ASSERT_TRUE(open_extra_window(app_, url_of("https://kelvaro.com/x"), places_,
                                url_of("https://kelvaro.com/"), "page-main"));
  EXPECT_TRUE(app_.windows.contains("w" + std::to_string(n + 1)));
}

TEST_F(Shell, PreparingAWindowWithoutAPageDoesNothing) {
  // A label with no page webview is left untouched: no user agent and no load-failure handler.
  prepare_page(app_, "w999", places_);
  EXPECT_TRUE(app_.user_agents.empty());
  EXPECT_TRUE(app_.load_failed.empty());
}

// --- run callbacks --------------------------------------------------------------------------

TEST_F(Shell, SecondLaunchShowsRestoresAndFocusesMainWhateverFails) {
  // Main is minimized, and both show and unminimize are made to fail; the launch arguments and
  // working folder do not change what happens.
  app_.add_window("main", {"bar-main", "page-main"}).minimized = true;
  app_.failing = {"show_window", "unminimize_window"};
  on_second_instance(app_, {"kelvaro-desktop", "https://elsewhere.example/"}, "/home/someone");
  // Each step is tried whatever the one before did, and the focus comes last: the order is the
  // behaviour here, since a window takes the focus only once it is shown and restored.
  EXPECT_EQ(app_.calls, (Calls{"get_window main", "show_window main", "unminimize_window main",
                               "focus_window main"}));
}

TEST_F(Shell, SecondLaunchWithoutAMainWindowDoesNothing) {
  // Only main is acted on; w1 stays hidden, unfocused and minimized.
  app_.add_window("w1", {"bar-w1", "page-w1"}).minimized = true;
  on_second_instance(app_, {}, "/");
  const auto& other = app_.windows.at("w1");
  EXPECT_FALSE(other.visible || other.focused || !other.minimized);
}

TEST(OnlyMainWindow, IsExactlyTheLabelMain) {
  // An exact comparison: case, trailing space, a prefix and the empty string are all rejected.
  EXPECT_TRUE(only_main_window("main"));
  for (const char* label : {"Main", "main ", "mai", "w1", "choose-agency", ""}) {
    EXPECT_FALSE(only_main_window(label)) << label;
  }
}

TEST(OnRunEvent, OnlyTheDestructionOfMainEndsTheRunWithCodeZero) {
  // Builds a run event for one window event, leaving the other fields at their defaults.
  const auto window_event = [](std::string window, fw::WindowEventKind kind) {
    fw::RunEvent event;
    event.kind = fw::RunEventKind::Window;
    event.window = std::move(window);
    event.window_event.kind = kind;
    return event;
  };
  fw::RunEvent exit_requested;
  exit_requested.kind = fw::RunEventKind::ExitRequested;
  exit_requested.exit_code = 3;

  // None of these set an exit code: other windows destroyed, main asked to close or focused, a
  // default ready event, and an exit request carrying code 3.
  for (const fw::RunEvent& ignored : {
           window_event("w1", fw::WindowEventKind::Destroyed),
           window_event("choose-agency", fw::WindowEventKind::Destroyed),
           window_event("main", fw::WindowEventKind::CloseRequested),
           window_event("main", fw::WindowEventKind::Focused),
           fw::RunEvent{},  // ready
           exit_requested,
       }) {
    FakeApp app;
    on_run_event(app, ignored);
    EXPECT_EQ(app.exit_code, std::nullopt) << ignored.window;
  }

  FakeApp app;
  // Only main's destruction sets exit code 0.
  on_run_event(app, window_event("main", fw::WindowEventKind::Destroyed));
  EXPECT_EQ(app.exit_code, 0);
}

}  // namespace
}  // namespace kelvaro::shell
