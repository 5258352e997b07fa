#include "src/page_load.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/frame.h"
#include "src/places.h"
#include "tests/unit/fake/fake_app.h"

namespace kelvaro::shell {
namespace {

namespace fs = std::filesystem;
using fw::testing::FakeApp;
using Calls = std::vector<std::string>;

// value() throws on text that does not parse, so only valid addresses pass through.
Url url_of(std::string_view text) { return Url::parse(text).value(); }

// rest is the path after the panel prefix. Matching is by whole segment and case-sensitive, so
// /Login and /login2 stay inside the panel. /login followed only by slashes is the sign-in page,
// while /login/app, the auth paths and the app files are neither.
TEST(ClassifyPanelPage, TheFirstSegmentAndTheSignInPathDecide) {
  struct Case {
    const char* rest;
    PanelPage page;
  };
  const Case cases[] = {
      {"", PanelPage::InsidePanel},
      {"/", PanelPage::InsidePanel},
      {"/deals/7", PanelPage::InsidePanel},
      // Only whole segments are excluded, byte for byte.
      {"/authx", PanelPage::InsidePanel},
      {"/login2", PanelPage::InsidePanel},
      {"/Login", PanelPage::InsidePanel},
      {"/deals/login", PanelPage::InsidePanel},
      {"/auth", PanelPage::Neither},
      {"//auth/callback", PanelPage::Neither},
      {"/login/app", PanelPage::Neither},
      {"/app-icon/192.png", PanelPage::Neither},
      {"/sw.js", PanelPage::Neither},
      {"/app.webmanifest", PanelPage::Neither},
      {"//login", PanelPage::Neither},
      {"/login", PanelPage::SignInPage},
      {"/login/", PanelPage::SignInPage},
      {"/login//", PanelPage::SignInPage},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_panel_page(c.rest), c.page) << c.rest;
}

// A fake application with the stored agencies in a fresh folder and the main window's page.
class PageLoad : public testing::Test {
 protected:
  // Places is built directly from its origin and root host here rather than through choose_places.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvaro-load-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    app_.manage_state(Places{url_of("https://kelvaro.com"), "kelvaro.com"});
    app_.manage_state(Frames{});
    app_.add_window("main", {"bar-main", "page-main"});
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces both stored agencies in app state; nullopt leaves one unset, and each is backed by
  // its own file in the folder.
  void stored(std::optional<std::string_view> main, std::optional<std::string_view> signed_in) {
    auto value = [](std::optional<std::string_view> text) -> std::optional<Url> {
      return text ? std::optional<Url>(url_of(*text)) : std::nullopt;
    };
    app_.manage_state(MainAgency(StoredAddress(dir_ / "main-agency.txt", value(main))));
    app_.manage_state(SignedIn(StoredAddress(signed_in_file(), value(signed_in))));
  }
  // Finished is the default because only a finished load records or forgets the signed-in agency.
  void load(std::string_view url, fw::PageLoad kind = fw::PageLoad::Finished) {
    on_page_load(app_, fw::PageLoadEvent{"page-main", std::string(url), kind});
  }
  std::optional<Url> signed_in() const { return app_.state<SignedIn>().get(); }
  fs::path signed_in_file() const { return dir_ / "signed-in.txt"; }

  fs::path dir_;
  FakeApp app_;
};

// The exact script pushed to bar-main for a default frame state in which only loading varies; the
// fields appear in this order.
std::string bar_push(bool loading) {
  return std::string(
             "eval_in_webview bar-main window.__frame && window.__frame({\"title\":\"\","
             "\"dark\":false,\"loading\":") +
         (loading ? "true" : "false") +
         ",\"maximized\":false,\"fullscreen\":false,\"focused\":false,\"agency\":null,"
         "\"pinned\":false})";
}

// For any page, Started sets and pushes loading, and Finished clears it again, leaving the frame
// equal to the default. Exactly two scripts reach the bar.
TEST_F(PageLoad, EveryLoadTurnsTheTitleBarsLoadingLineOnAndOff) {
  stored(std::nullopt, std::nullopt);
  for (const char* page :
       {"https://example.org/", "app://local/index.html", "https://acme.kelvaro.com/panel/login"}) {
    app_.calls.clear();
    load(page, fw::PageLoad::Started);
    EXPECT_EQ(app_.state<Frames>().find("main")->loading, true) << page;
    load(page, fw::PageLoad::Finished);
    EXPECT_EQ(app_.state<Frames>().find("main"), FrameState{}) << page;
    EXPECT_EQ(app_.calls_starting("eval_in_webview"), (Calls{bar_push(true), bar_push(false)}))
        << page;
  }
}

// A window without a bar web view still has loading recorded in its frame, but no script is sent.
TEST_F(PageLoad, AWindowWithoutATitleBarStillKeepsItsLoadingFlag) {
  stored(std::nullopt, std::nullopt);
  app_.add_window("w1", {"page-w1"});
  on_page_load(app_, fw::PageLoadEvent{"page-w1", "https://kelvaro.com/", fw::PageLoad::Started});
  EXPECT_EQ(app_.state<Frames>().find("w1")->loading, true);
  EXPECT_TRUE(app_.calls_starting("eval_in_webview").empty());
  // A web view no window holds any more changes nothing.
  on_page_load(app_, fw::PageLoadEvent{"page-gone", "https://kelvaro.com/", fw::PageLoad::Started});
  EXPECT_EQ(app_.state<Frames>().find("gone"), std::nullopt);
}

// Only Finished records the agency, and as its panel root without the deeper path; the file is
// written. A later panel in the path form replaces it, with no navigation.
TEST_F(PageLoad, AFinishedPanelPageMakesItsAgencyTheSignedInOne) {
  stored(std::nullopt, std::nullopt);

  load("https://acme.kelvaro.com/panel/deals/7", fw::PageLoad::Started);
  EXPECT_EQ(signed_in(), std::nullopt);

  load("https://acme.kelvaro.com/panel/deals/7");
  EXPECT_EQ(signed_in(), url_of("https://acme.kelvaro.com/panel"));
  EXPECT_TRUE(fs::exists(signed_in_file()));

  // Another agency's panel, in the path form, takes its place.
  load("https://kelvaro.com/e/beta/panel");
  EXPECT_EQ(signed_in(), url_of("https://kelvaro.com/e/beta/panel"));
  EXPECT_TRUE(app_.calls_starting("navigate_webview").empty());
}

// None of these pages counts as an agency's panel, so the stored signed-in agency stays and
// nothing navigates.
TEST_F(PageLoad, PagesOutsideAnAgencyPanelNeverChangeTheSignedInAgency) {
  stored(std::nullopt, "https://acme.kelvaro.com/panel");
  for (const char* page : {
           "https://acme-homes.ir/panel",      // the agency's own domain
           "https://www.kelvaro.com/panel",    // www is no agency
           "https://kelvaro.com/login/app",    // the platform's sign-in page
           "https://beta.kelvaro.com/",        // an agency's site outside its panel
           "https://beta.kelvaro.com/panelx",  // a path that only begins like the panel
           "http://beta.kelvaro.com/panel",    // another scheme
           "app://local/index.html?to=https%3A%2F%2Fbeta.kelvaro.com%2Fpanel",
           "https://example.org/panel",
           "https://beta.kelvaro.com/panel/auth",  // the panel's sign-in machinery
           "https://beta.kelvaro.com/panel/sw.js",
           "https://beta.kelvaro.com/panel/login/app",
           "not a url",
       }) {
    load(page);
    EXPECT_EQ(signed_in(), url_of("https://acme.kelvaro.com/panel")) << page;
  }
  EXPECT_TRUE(app_.calls_starting("navigate_webview").empty());
}

// Finishing the signed-in agency's sign-in page without a main agency forgets it, deletes its file
// and sends main's page to the platform's sign-in page under the origin.
TEST_F(PageLoad, SigningOutWithoutAMainAgencyForgetsItAndGoesToTheSignInPage) {
  stored(std::nullopt, std::nullopt);
  load("https://acme.kelvaro.com/panel");
  ASSERT_TRUE(fs::exists(signed_in_file()));

  load("https://acme.kelvaro.com/panel/login//");

  EXPECT_EQ(signed_in(), std::nullopt);
  EXPECT_FALSE(fs::exists(signed_in_file()));
  EXPECT_EQ(app_.calls_starting("navigate_webview"),
            Calls{"navigate_webview page-main https://kelvaro.com/login/app"});
}

// With a main agency stored, signing out only forgets the signed-in agency; main's page stays on
// the agency's sign-in page.
TEST_F(PageLoad, SigningOutWithAMainAgencyForgetsItAndStaysOnTheAgencysSignInPage) {
  stored("https://main.kelvaro.com/panel", "https://kelvaro.com/e/acme/panel");

  load("https://kelvaro.com/e/acme/panel/login");

  EXPECT_EQ(signed_in(), std::nullopt);
  EXPECT_TRUE(app_.calls_starting("navigate_webview").empty());
}

// Another agency's sign-in page leaves a different signed-in agency in place, and with none signed
// in, nothing is navigated.
TEST_F(PageLoad, SigningOutOfAnAgencyThatIsNotTheSignedInOneChangesNothing) {
  stored(std::nullopt, "https://acme.kelvaro.com/panel");
  load("https://beta.kelvaro.com/panel/login");
  EXPECT_EQ(signed_in(), url_of("https://acme.kelvaro.com/panel"));

  app_.state<SignedIn>().set(std::nullopt);
  load("https://beta.kelvaro.com/panel/login");
  EXPECT_EQ(signed_in(), std::nullopt);
  EXPECT_TRUE(app_.calls_starting("navigate_webview").empty());
}

// The agency is forgotten even though the navigation fails, and the attempted navigation is
// recorded exactly once.
TEST_F(PageLoad, AFailingNavigationToTheSignInPageLeavesTheAgencyForgotten) {
  stored(std::nullopt, "https://acme.kelvaro.com/panel");
  app_.failing.insert("navigate_webview");
  load("https://acme.kelvaro.com/panel/login");
  EXPECT_EQ(signed_in(), std::nullopt);
  EXPECT_EQ(app_.calls_starting("navigate_webview"),
            Calls{"navigate_webview page-main https://kelvaro.com/login/app"});
}

}  // namespace
}  // namespace kelvaro::shell
