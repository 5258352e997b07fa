/*
 * Tests the page policy in two layers: pure routing decisions for navigations, new windows,
 * permissions, the user agent and offline addresses, then the hooks that apply them through a
 * FakeApp. Each routing function is checked for every trigger in kTriggers, so each table holds
 * one route per trigger in that order. The hook tests register Places, Frames and two stored
 * addresses on paths that do not exist, and add a main window with a bar and a page web view. They
 * then read back the calls the fake recorded, such as open_for_page and navigate_webview, to see
 * what each hook asked of the framework.
 */
#include "src/policy.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "src/frame.h"
#include "src/labels.h"
#include "src/lib.h"
#include "tests/unit/fake/fake_app.h"

namespace kelvaro::shell {
namespace {

using fw::testing::FakeApp;
using Calls = std::vector<std::string>;

// Test literals must parse, so the result is unwrapped at once.
Url url_of(std::string_view text) { return Url::parse(text).value(); }

// A root origin and a localhost origin with a port; the second lets the subdomain rules be checked
// on a host without dots.
const Places kPlaces{url_of("https://kelvaro.com"), "kelvaro.com"};
const Places kLocalhostPlaces{url_of("http://localhost:8080"), "localhost"};
// The local start page, on the scheme that page_source treats as local.
const Url kLocalStart = url_of("app://local/index.html");

using T = fw::NavigationTrigger;
// This order fixes the columns of every routes table below: user choice, user action, top
// document, unattributed.
constexpr std::array kTriggers = {T::UserChoice, T::UserAction, T::TopDocument, T::Unattributed};

// The address the user's own click chose, and one that nothing the user did asked for.
fw::NavigationRequest chosen(std::string url) { return {std::move(url), T::UserChoice, 7}; }
// Same shape as chosen, but with the Unattributed trigger, which the tables treat as nothing the
// user did.
fw::NavigationRequest unattributed(std::string url) { return {std::move(url), T::Unattributed, 0}; }

// --- Navigation ---------------------------------------------------------------------------------

// The expected route for each trigger, in the order of kTriggers: the user's own choice, a
// request made while the user acts, the top-level document by itself, nothing the user did.
TEST(RouteNavigation, WebAddressesStayInThePageOtherSchemesOpenAsTheUserAllows) {
  using R = NavigationRoute;
  // Web-like schemes stay in the page whatever the trigger.
  constexpr std::array<R, 4> kInPage = {R::InPage, R::InPage, R::InPage, R::InPage};
  // Other schemes go to the system at once on the user's own choice, are asked about during a user
  // action, and are dropped when the page or nothing the user did set them off.
  constexpr std::array<R, 4> kSystem = {R::System, R::Ask, R::Drop, R::Drop};
  // Never handed on, whatever the trigger.
  constexpr std::array<R, 4> kNowhere = {R::Drop, R::Drop, R::Drop, R::Drop};
  struct Case {
    const char* address;
    // Whether the requesting page is the local one; in this table it changes the result only for
    // file addresses.
    PageSource source;
    std::array<R, 4> routes;
  };
  // http, https, about, blob and data are matched on the whole scheme, upper-case input included,
  // while a longer scheme that shares the prefix counts as another program's.
  const Case cases[] = {
      {"https://kelvaro.com/panel", PageSource::Remote, kInPage},
      {"http://example.org/", PageSource::Remote, kInPage},
      {"HTTPS://Example.ORG/", PageSource::Remote, kInPage},
      {"about:blank", PageSource::Remote, kInPage},
      {"blob:https://kelvaro.com/5c3f", PageSource::Remote, kInPage},
      {"blob:https://example.org/5c3f", PageSource::Remote, kInPage},
      {"blob:app://local/5c3f", PageSource::Local, kInPage},
      {"data:text/html,hi", PageSource::Remote, kInPage},
      {"data:text/plain,hi", PageSource::Local, kInPage},
      {"mailto:info@kelvaro.com", PageSource::Remote, kSystem},
      {"tel:+982100000000", PageSource::Remote, kSystem},
      {"whatsapp://send?text=x", PageSource::Remote, kSystem},
      {"ftp://files.example.org/a", PageSource::Remote, kSystem},
      // Schemes that only begin like the kept ones are other programs' schemes.
      {"https2://x/", PageSource::Remote, kSystem},
      {"httpx:y", PageSource::Remote, kSystem},
      {"datas:y", PageSource::Remote, kSystem},
      {"blobs:y", PageSource::Remote, kSystem},
      // A remote page never hands a file address to the system.
      {"file:///home/user/.ssh/id_ed25519", PageSource::Remote, kNowhere},
      {"FILE://host/share/doc.pdf", PageSource::Remote, kNowhere},
      {"file:///tmp/report.pdf", PageSource::Local, kSystem},
  };
  for (const Case& c : cases) {
    const Url address = url_of(c.address);
    for (std::size_t i = 0; i < kTriggers.size(); ++i) {
      // Each address is routed once per trigger, and the index in the failure message tells which
      // column failed.
      EXPECT_EQ(route_navigation(address, c.source, kTriggers[i]), c.routes[i])
          << c.address << " trigger " << i;
    }
  }
}

// Only the exact local origin counts: a host that merely starts with local is remote, and so is an
// empty string that does not parse.
TEST(PageSource, OnlyTheLocalOriginIsLocal) {
  EXPECT_EQ(page_source("app://local/index.html?to=x"), PageSource::Local);
  EXPECT_EQ(page_source("https://kelvaro.com/"), PageSource::Remote);
  EXPECT_EQ(page_source("app://localhost.evil/"), PageSource::Remote);
  EXPECT_EQ(page_source(""), PageSource::Remote);
}

// --- New windows --------------------------------------------------------------------------------

TEST(RouteNewWindow, OwnAddressesOpenApplicationWindowsTheRestTheSystemAsTheUserAllows) {
  // route_new_window also weighs whether the target is own under the given places and whether the
  // asking page is. Own targets become an extra application window for every trigger but
  // unattributed, and foreign ones follow the same system, ask or drop pattern as navigation.
  constexpr auto Own = Ownership::Own;
  constexpr auto Foreign = Ownership::Foreign;
  constexpr auto Remote = PageSource::Remote;
  constexpr auto Local = PageSource::Local;
  using R = NewWindowRoute;
  // Routes in the order of kTriggers, as above.
  constexpr std::array<R, 4> kExtra = {R::ExtraWindow, R::ExtraWindow, R::ExtraWindow, R::Drop};
  // Foreign targets: opened by the system on the user's choice, asked about during a user action,
  // otherwise dropped.
  constexpr std::array<R, 4> kSystem = {R::System, R::Ask, R::Drop, R::Drop};
  // File addresses asked for by a remote page.
  constexpr std::array<R, 4> kNowhere = {R::Drop, R::Drop, R::Drop, R::Drop};
  struct Case {
    // A pointer, so one table can mix the root places and the localhost ones.
    const Places* places;
    const char* address;
    PageSource source;
    Ownership page;  // whether the asking page is the platform's
    std::array<R, 4> routes;
  };
  // Note the third column of kExtra: a top-document request opens an own window without any user
  // action, and only the unattributed one is dropped.
  const Case cases[] = {
      {&kPlaces, "https://kelvaro.com/listing/12", Remote, Foreign, kExtra},
      {&kPlaces, "https://acme.kelvaro.com/panel", Remote, Own, kExtra},
      {&kPlaces, "https://a.b.kelvaro.com:8443/x", Remote, Foreign, kExtra},
      // Another scheme on the root host, look-alike hosts, other sites.
      {&kPlaces, "http://kelvaro.com/", Remote, Own, kSystem},
      {&kPlaces, "https://kelvaro.com.evil.example/", Remote, Own, kSystem},
      {&kPlaces, "https://notkelvaro.com/", Remote, Own, kSystem},
      {&kPlaces, "https://example.org/", Remote, Own, kSystem},
      // A window a page writes into, or fills with its blob: the platform's pages and the local
      // ones get it as an extra window; any other page's goes where it went before.
      {&kPlaces, "about:blank", Remote, Own, kExtra},
      {&kPlaces, "about:blank", Local, Foreign, kExtra},
      {&kPlaces, "about:blank", Remote, Foreign, kSystem},
      {&kPlaces, "blob:https://acme.kelvaro.com/5c3f", Remote, Own, kExtra},
      {&kPlaces, "blob:app://local/5c3f", Local, Foreign, kExtra},
      {&kPlaces, "blob:https://example.org/5c3f", Remote, Foreign, kSystem},
      // A data address is nobody's own page, whoever asks for it.
      {&kPlaces, "data:text/html,hi", Remote, Own, kSystem},
      {&kPlaces, "data:text/html,hi", Local, Foreign, kSystem},
      {&kPlaces, "data:text/html,hi", Remote, Foreign, kSystem},
      {&kPlaces, "mailto:a@b.c", Remote, Own, kSystem},
      {&kPlaces, "file:///etc/passwd", Remote, Own, kNowhere},
      {&kPlaces, "file:///tmp/report.pdf", Local, Foreign, kSystem},
      // With a localhost origin its subdomains are the platform's; the local origin never is.
      {&kLocalhostPlaces, "http://acme.localhost:8080/panel", Remote, Foreign, kExtra},
      {&kLocalhostPlaces, "app://local/index.html", Local, Foreign, kSystem},
  };
  for (const Case& c : cases) {
    const Url address = url_of(c.address);
    for (std::size_t i = 0; i < kTriggers.size(); ++i) {
      EXPECT_EQ(route_new_window(*c.places, address, c.source, c.page, kTriggers[i]), c.routes[i])
          << c.address << " trigger " << i;
    }
  }
}

// --- Permissions --------------------------------------------------------------------------------

TEST(PermissionAnswer, OnlyTheCameraOnOwnPagesIsGrantedWithoutAsking) {
  using K = fw::PermissionKind;
  // Every permission kind is checked against both ownerships: only Camera on an own page gets
  // Allow, and everything else gets Default.
  for (K kind : {K::Other, K::Camera, K::Microphone, K::CameraAndMicrophone, K::Geolocation,
                 K::Notifications, K::DisplayCapture}) {
    const auto own = kind == K::Camera ? fw::PermissionAnswer::Allow
                                       : fw::PermissionAnswer::Default;
    EXPECT_EQ(permission_answer(Ownership::Own, kind), own) << static_cast<int>(kind);
    EXPECT_EQ(permission_answer(Ownership::Foreign, kind), fw::PermissionAnswer::Default)
        << static_cast<int>(kind);
  }
}

// --- User agent ---------------------------------------------------------------------------------

TEST(TunedUserAgent, AppendsTheMarkAndVersionOnlyWhenTheMarkIsMissing) {
  // tuned_user_agent looks for the mark written as a space, the name and a slash. Any agent
  // holding that sequence is left alone (nullopt), whatever version follows. Otherwise it appends
  // a space and the mark with this build's version, even to an empty agent, which therefore starts
  // with a space.
  struct Case {
    const char* current;
    std::optional<std::string> tuned;
  };
  const Case cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "KelvaroDesktop/0.6.2"},
      {"", " KelvaroDesktop/0.6.2"},
      // The mark with any version, anywhere, is kept as it is.
      {"Mozilla/5.0 KelvaroDesktop/0.6.2", std::nullopt},
      {"Mozilla/5.0 KelvaroDesktop/0.1.0 Safari/605", std::nullopt},
      {"Mozilla/5.0 KelvaroDesktop/", std::nullopt},
      // Only the exact mark counts: case, the leading space and the slash matter.
      {"Mozilla/5.0 kelvarodesktop/0.6.2", "Mozilla/5.0 kelvarodesktop/0.6.2 KelvaroDesktop/0.6.2"},
      {"Mozilla/5.0/KelvaroDesktop/1", "Mozilla/5.0/KelvaroDesktop/1 KelvaroDesktop/0.6.2"},
      {"Mozilla/5.0 KelvaroDesktop", "Mozilla/5.0 KelvaroDesktop KelvaroDesktop/0.6.2"},
  };
  for (const Case& c : cases) EXPECT_EQ(tuned_user_agent(c.current), c.tuned) << c.current;
}

// --- Offline address ----------------------------------------------------------------------------

TEST(OfflineAddress, CarriesTheFailedAddressFormEncodedAsTheOnlyPair) {
  // offline_address puts the failed href on the start page as the single to pair of a form-encoded
  // query. Form encoding leaves ASCII letters, digits and * - . _ alone and escapes every other
  // byte, so a % the parser already produced becomes %25: a path space arriving as %20 ends up as
  // %2520.
  struct Case {
    const char* failed;
    const char* offline;
  };
  const Case cases[] = {
      {"https://kelvaro.com/", "app://local/index.html?to=https%3A%2F%2Fkelvaro.com%2F"},
      {"https://acme.kelvaro.com/panel/deals?id=7&sort=a-z#top",
       "app://local/index.html?to=https%3A%2F%2Facme.kelvaro.com%2Fpanel%2Fdeals%3Fid%3D7%26sort%"
       "3Da-z%23top"},
      // Letters, digits, * - . _ stay; everything else (the parser's own %, ~, !) is escaped.
      {"https://kelvaro.com/a*b-c.d_e~f!g%20h",
       "app://local/index.html?to=https%3A%2F%2Fkelvaro.com%2Fa*b-c.d_e%7Ef%21g%2520h"},
      // A port and user info are part of the address.
      {"http://u:p@localhost:8080/x",
       "app://local/index.html?to=http%3A%2F%2Fu%3Ap%40localhost%3A"
       "8080%2Fx"},
      // Non-ASCII text arrives percent-encoded from the parser and is escaped once more.
      {"https://kelvaro.com/خانه",
       "app://local/index.html?to=https%3A%2F%2Fkelvaro.com%2F%25D8%"
       "25AE%25D8%25A7%25D9%2586%25D9%2587"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(offline_address(kLocalStart, url_of(c.failed)).href(), c.offline) << c.failed;
  }
}

// Whatever query the start page carried, an older to pair included, is dropped, not merged.
TEST(OfflineAddress, ReplacesAnyQueryTheStartPageHad) {
  EXPECT_EQ(
      offline_address(url_of("app://local/index.html?to=old&x=1"), url_of("https://kelvaro.com/a"))
          .href(),
      "app://local/index.html?to=https%3A%2F%2Fkelvaro.com%2Fa");
}

// form_urlencode turns a space into + and escapes / ? = & # inside the value.
TEST(OfflineAddress, FormEncodesASpaceAsPlus) {
  // A parsed address never holds a raw space; the form encoding itself is checked here.
  EXPECT_EQ(url::form_urlencode({{"to", "a b/c?d=e&f#g"}}), "to=a+b%2Fc%3Fd%3De%26f%23g");
}

// A redirect happens only when the class is one of OFFLINE_STATUSES and the failed address is own
// under kPlaces. Any other class, a foreign address, the root host under another scheme, or text
// that does not parse gives nullopt. The failed address arrives as a string, so empty and
// unparsable input must be handled.
TEST(OfflineRedirect, OnlyOwnPagesThatCouldNotBeReached) {
  using C = fw::OfflineClass;
  // Every unreachable class leads to the same offline address for an own page.
  for (C kind : OFFLINE_STATUSES) {
    EXPECT_EQ(offline_redirect(kPlaces, kLocalStart, "https://acme.kelvaro.com/panel", kind),
              url_of("app://local/index.html?to=https%3A%2F%2Facme.kelvaro.com%2Fpanel"))
        << fw::to_string(kind);
  }
  struct Case {
    const char* failed;
    C kind;
  };
  const Case kept[] = {
      {"https://acme.kelvaro.com/panel", C::Other},  // TLS, cancelled, policy, ...
      {"https://example.org/", C::NameNotResolved},
      {"http://kelvaro.com/", C::CannotConnect},  // the root host under another scheme
      {"not a url", C::TimedOut},
      {"", C::Disconnected},
  };
  for (const Case& c : kept) {
    EXPECT_EQ(offline_redirect(kPlaces, kLocalStart, c.failed, c.kind), std::nullopt) << c.failed;
  }
}

TEST(OfflineStatuses, AreTheSixUnreachableClassesInOrder) {
  using C = fw::OfflineClass;
  // Array equality checks both the members and their order.
  EXPECT_EQ(OFFLINE_STATUSES,
            (std::array<C, 6>{C::NameNotResolved, C::CannotConnect, C::TimedOut, C::ConnectionReset,
                              C::Disconnected, C::ServerUnreachable}));
}

// --- The hooks, through the fake application -----------------------------------------------------

class PagePolicy : public testing::Test {
 protected:
  // The stored addresses sit on paths that do not exist and start empty, so no hook depends on a
  // real file. page-main reports an own address by default, and single tests change webview_urls
  // or add a call's name to failing to make the fake fail that call.
  void SetUp() override {
    app_.manage_state(kPlaces);
    app_.manage_state(Frames{});
    app_.manage_state(MainAgency(StoredAddress("/nonexistent/main-agency.txt", std::nullopt)));
    app_.manage_state(SignedIn(StoredAddress("/nonexistent/signed-in.txt", std::nullopt)));
    app_.add_window("main", {"bar-main", "page-main"});
    app_.webview_urls["page-main"] = "https://acme.kelvaro.com/panel";
  }
  // Records each framework call as a text line, which the tests read back with calls_starting.
  FakeApp app_;
};

TEST_F(PagePolicy, NavigationHandsOtherSchemesOnWithTheUsersActionAndKeepsThePage) {
  // Proceed leaves the load to the web view. Cancel keeps the page, and an address meant for the
  // system is passed to open_for_page, marked given for a user choice and ask for a user action.
  // Unattributed and file addresses are cancelled with no open_for_page call.
  EXPECT_EQ(on_navigation(app_, "page-main", chosen("https://example.org/a")),
            fw::NavigationDecision::Proceed);
  EXPECT_EQ(on_navigation(app_, "page-main", unattributed("https://example.org/frame")),
            fw::NavigationDecision::Proceed);
  EXPECT_EQ(on_navigation(app_, "page-main", chosen("MAILTO:info@kelvaro.com")),
            fw::NavigationDecision::Cancel);
  // Built in place to use the UserAction trigger, which is recorded as ask.
  EXPECT_EQ(on_navigation(app_, "page-main", {"tel:+98210000", T::UserAction, 8}),
            fw::NavigationDecision::Cancel);
  EXPECT_EQ(on_navigation(app_, "page-main", unattributed("mailto:hidden@example.org")),
            fw::NavigationDecision::Cancel);
  EXPECT_EQ(on_navigation(app_, "page-main", chosen("file:///etc/passwd")),
            fw::NavigationDecision::Cancel);

  // The framework gets the parsed address and the user's action, to open it at once or to ask.
  EXPECT_EQ(app_.calls_starting("open_for_page"),
            (Calls{"open_for_page page-main mailto:info@kelvaro.com given",
                   "open_for_page page-main tel:+98210000 ask"}));
}

TEST_F(PagePolicy, AFileAddressIsDroppedWhenThePageCannotBeToldLocal) {
  // When the page's address cannot be read, a file address is cancelled or denied, and nothing
  // reaches open_for_page.
  app_.failing.insert("webview_url");
  EXPECT_EQ(on_navigation(app_, "page-main", chosen("file:///etc/passwd")),
            fw::NavigationDecision::Cancel);
  EXPECT_EQ(
      on_new_window(app_, "page-main", kPlaces, kLocalStart, chosen("file:///etc/passwd")).decision,
      fw::NewWindowDecision::Deny);
  EXPECT_TRUE(app_.calls_starting("open_for_page").empty());
}

// An own address with a top-document trigger is built inside the hook itself: the answer already
// names the new page web view, and the fake holds the shown window. The page has its opener set,
// starts at the asked address, and its injected script carries the start address handed to the
// hook.
TEST_F(PagePolicy, NewWindowOnAnOwnAddressIsBuiltBeforeTheHookAnswersWithItsPage) {
  // Predicts the label the hook will pick: w followed by the counter's next value, read before the
  // call.
  const std::string label = "w" + std::to_string(WINDOW_COUNTER.load() + 1);

  const fw::NewWindowAnswer answer = on_new_window(
      app_, "page-main", kPlaces, url_of("https://kelvaro.com/login/app"),
      {"https://acme.kelvaro.com/panel/deals/7", T::TopDocument, 0});

  // The window exists, shown, when the hook answers with its page, which shares the opener's
  // process; nothing waits for another thread.
  EXPECT_EQ(answer.decision, fw::NewWindowDecision::Opened);
  EXPECT_EQ(answer.webview, "page-" + label);
  ASSERT_TRUE(app_.windows.contains(label));
  EXPECT_TRUE(app_.windows.at(label).visible);
  const fw::WebviewDescription& page = app_.descriptions.at("page-" + label);
  EXPECT_EQ(page.opener, "page-main");
  EXPECT_EQ(page.first_address.url(), "https://acme.kelvaro.com/panel/deals/7");
  // The start passed to on_new_window, not kLocalStart, appears in the script as a JSON start
  // field.
  EXPECT_NE(page.injected_script->find("\"start\":\"https://kelvaro.com/login/app\""),
            std::string::npos);
  // Opening inside the application never goes through the system.
  EXPECT_TRUE(app_.calls_starting("open_for_page").empty());
}

TEST_F(PagePolicy, NewWindowOfAPlatformAddressNoUserAskedForOpensNothing) {
  // An own address with the Unattributed trigger is denied, and no window is even begun.
  EXPECT_EQ(on_new_window(app_, "page-main", kPlaces, kLocalStart,
                          unattributed("https://kelvaro.com/listing/1"))
                .decision,
            fw::NewWindowDecision::Deny);
  EXPECT_TRUE(app_.calls_starting("build_bare_window").empty());
}

TEST_F(PagePolicy, APageOfThePlatformGetsTheWindowItWritesInto) {
  // window.open('') asks for no address at all.
  for (const char* address : {"", "about:blank", "blob:https://acme.kelvaro.com/5c3f"}) {
    const fw::NewWindowAnswer answer = on_new_window(app_, "page-main", kPlaces, kLocalStart,
                                                     {address, T::TopDocument, 0});
    EXPECT_EQ(answer.decision, fw::NewWindowDecision::Opened) << address;
    // *address is false only for the empty string, which the expected value maps to about:blank.
    EXPECT_EQ(app_.descriptions.at(answer.webview).first_address.url(),
              *address ? address : "about:blank");
  }
  // Another site's page still hands such a window on as before.
  app_.webview_urls["page-main"] = "https://example.org/";
  // With a foreign page, the empty request becomes about:blank handed to the system as given, and
  // the hook denies it.
  EXPECT_EQ(on_new_window(app_, "page-main", kPlaces, kLocalStart, chosen("")).decision,
            fw::NewWindowDecision::Deny);
  EXPECT_EQ(app_.calls_starting("open_for_page"),
            Calls{"open_for_page page-main about:blank given"});
}

TEST_F(PagePolicy, NewWindowElsewhereGoesToTheSystemAndOpensNoWindow) {
  // http on the root host is foreign like any other site: all three requests reach open_for_page
  // as given or ask, and no window is built.
  for (const char* address : {"https://example.org/x", "http://kelvaro.com/"}) {
    EXPECT_EQ(on_new_window(app_, "page-main", kPlaces, kLocalStart, chosen(address)).decision,
              fw::NewWindowDecision::Deny);
  }
  EXPECT_EQ(on_new_window(app_, "page-main", kPlaces, kLocalStart,
                          {"https://example.org/y", T::UserAction, 9})
                .decision,
            fw::NewWindowDecision::Deny);
  EXPECT_EQ(app_.calls_starting("open_for_page"),
            (Calls{"open_for_page page-main https://example.org/x given",
                   "open_for_page page-main http://kelvaro.com/ given",
                   "open_for_page page-main https://example.org/y ask"}));
  EXPECT_TRUE(app_.calls_starting("build_bare_window").empty());
}

TEST_F(PagePolicy, AWindowThatCannotBeBuiltIsAFailedOpenAndTheProgramGoesOn) {
  // A failing build_bare_window makes the hook deny instead of failing, and once the fake works
  // again the same request opens a window.
  app_.failing.insert("build_bare_window");
  EXPECT_EQ(on_new_window(app_, "page-main", kPlaces, kLocalStart, chosen("https://kelvaro.com/x"))
                .decision,
            fw::NewWindowDecision::Deny);
  app_.failing.clear();
  EXPECT_EQ(on_new_window(app_, "page-main", kPlaces, kLocalStart, chosen("https://kelvaro.com/x"))
                .decision,
            fw::NewWindowDecision::Opened);
}

TEST_F(PagePolicy, CameraIsGrantedByTheTopLevelAddressOfThePage) {
  using K = fw::PermissionKind;
  // The answer follows the page's current top address, read through webview_url. An own page gets
  // Allow for the camera only, while a foreign site, the local page or a failed read gets Default.
  EXPECT_EQ(on_permission_request(app_, "page-main", K::Camera), fw::PermissionAnswer::Allow);
  EXPECT_EQ(on_permission_request(app_, "page-main", K::Microphone), fw::PermissionAnswer::Default);

  app_.webview_urls["page-main"] = "https://example.org/";
  EXPECT_EQ(on_permission_request(app_, "page-main", K::Camera), fw::PermissionAnswer::Default);
  app_.webview_urls["page-main"] = "app://local/index.html";
  EXPECT_EQ(on_permission_request(app_, "page-main", K::Camera), fw::PermissionAnswer::Default);

  app_.webview_urls["page-main"] = "https://acme.kelvaro.com/panel";
  app_.failing.insert("webview_url");
  EXPECT_EQ(on_permission_request(app_, "page-main", K::Camera), fw::PermissionAnswer::Default);
}

TEST_F(PagePolicy, TuningMarksTheAgentOnceAndSendsFailedLoadsToTheOfflineOrErrorPage) {
  // The agent already carries the mark, so tune_webview never calls set_user_agent; it installs
  // exactly one load-failed handler.
  app_.user_agents["page-main"] = "Mozilla/5.0 KelvaroDesktop/0.5.0";
  ASSERT_TRUE(app_.with_platform_webview("page-main", [&](fw::PlatformWebview& webview) {
    tune_webview(app_, webview, kPlaces, kLocalStart);
  }));
  EXPECT_EQ(app_.user_agents.at("page-main"), "Mozilla/5.0 KelvaroDesktop/0.5.0");
  EXPECT_TRUE(app_.calls_starting("set_user_agent").empty());
  ASSERT_EQ(app_.load_failed["page-main"].size(), 1u);
  // The handler taken from the fake, called below as if the engine had reported each failure.
  auto& failed = app_.load_failed["page-main"].front();

  // Every failure is a new trip to the offline page or the error page, which replace the
  // engine's error text; a local page's failure keeps it.
  using Answer = fw::LoadFailedAnswer;
  using K = fw::OfflineClass;
  // An own address with a query, so the to value shows the nested escaping.
  const char* own = "https://acme.kelvaro.com/panel/x?a=1";
  const std::string offline =
      "navigate_webview page-main "
      "app://local/index.html?to=https%3A%2F%2Facme.kelvaro.com%2Fpanel%2Fx%3Fa%3D1";
  struct Case {
    const char* address;
    K kind;
    std::optional<std::string> navigation;
  };
  // Own addresses with an unreachable class go to the offline page. Any other failure of a web
  // address, a certificate error on an own page included, goes to error.html with the same to
  // value and a why naming the class. A failure on the local scheme gets no navigation and
  // ErrorPage. The raw space in one address becomes +, not %2520, so the failed text is encoded as
  // received, without being parsed again.
  const Case cases[] = {
      {own, K::NameNotResolved, offline},
      {own, K::TimedOut, offline},
      {own, K::Certificate,
       "navigate_webview page-main app://local/error.html"
       "?to=https%3A%2F%2Facme.kelvaro.com%2Fpanel%2Fx%3Fa%3D1&why=certificate"},
      {"https://example.org/", K::NameNotResolved,
       "navigate_webview page-main app://local/error.html?to=https%3A%2F%2Fexample.org%2F&why=unreachable"},
      {"https://example.org/a b", K::TooManyRedirects,
       "navigate_webview page-main app://local/error.html?to=https%3A%2F%2Fexample.org%2Fa+b&why=redirects"},
      {"ftp://example.org/", K::RefusedAddress,
       "navigate_webview page-main app://local/error.html?to=ftp%3A%2F%2Fexample.org%2F&why=refused"},
      {"https://example.org/", K::Other,
       "navigate_webview page-main app://local/error.html?to=https%3A%2F%2Fexample.org%2F&why=other"},
      {"app://local/missing.html", K::Other, std::nullopt},
  };
  for (const Case& c : cases) {
    // Clears the recorded calls so each case sees only its own navigate_webview.
    app_.calls.clear();
    EXPECT_EQ(failed(c.address, c.kind), c.navigation ? Answer::Replaced : Answer::ErrorPage)
        << c.address;
    EXPECT_EQ(app_.calls_starting("navigate_webview"),
              c.navigation ? Calls{*c.navigation} : Calls{})
        << c.address;
  }

  // When the web view cannot be sent on, the engine's error text stays.
  app_.failing.insert("navigate_webview");
  // A failed navigate_webview falls back to ErrorPage for offline and error-page cases alike.
  EXPECT_EQ(failed("https://acme.kelvaro.com/", K::CannotConnect), Answer::ErrorPage);
  EXPECT_EQ(failed("https://example.org/", K::Certificate), Answer::ErrorPage);
}

TEST_F(PagePolicy, WindowInstallsThePolicyOnItsPageWebView) {
  // window builds the description of the main window's page web view with every hook attached.
  // Calling those hooks directly gives the same routing as the free functions, with open_for_page
  // again recording given.
  const fw::WebviewDescription page = window(app_, "main", fw::FirstAddress::local("index.html"),
                                             kPlaces, kLocalStart);

  EXPECT_EQ(page.on_navigation(chosen("tel:1")), fw::NavigationDecision::Cancel);
  EXPECT_EQ(page.on_new_window(chosen("https://example.org/")).decision,
            fw::NewWindowDecision::Deny);
  EXPECT_EQ(page.on_permission("page-main", fw::PermissionKind::Camera),
            fw::PermissionAnswer::Allow);
  EXPECT_EQ(app_.calls_starting("open_for_page"),
            (Calls{"open_for_page page-main tel:1 given",
                   "open_for_page page-main https://example.org/ given"}));
  // The navigation and new-window hooks judge the page they belong to.
  for (const auto& call : app_.calls_starting("webview_url"))
    EXPECT_EQ(call, "webview_url page-main");
  // A page-load hook is installed; what it does is not exercised here.
  EXPECT_TRUE(static_cast<bool>(page.on_page_load));
  // A page whose process keeps ending rests on the stopped page.
  EXPECT_EQ(
      page.on_process_ended({"page-main", "https://acme.kelvaro.com/", fw::ProcessEnd::Crashed, 3})
          .url,
      "app://local/index.html?to=https%3A%2F%2Facme.kelvaro.com%2F&stopped=1");
}

}  // namespace
}  // namespace kelvaro::shell
