// Web views: how one is described, the hooks it calls, and the small platform facade.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/window.h"

namespace kelvaro::framework {

// The framework's local origin: a scheme of its own with one fixed host.
inline constexpr std::string_view kLocalScheme = "app";
inline constexpr std::string_view kLocalHost = "local";
// Every address of the local origin begins with this text; comparisons use it as a prefix.
inline constexpr std::string_view kLocalOriginPrefix = "app://local/";

// The address of a path at the local origin: "index.html" and "/index.html" both give
// "app://local/index.html".
std::string local_url(std::string_view path);

enum class LocalOrigin : std::uint8_t { Local, Elsewhere };
LocalOrigin classify_origin(std::string_view url);

// Where a web view starts: a path at the local origin, or any other address.
struct FirstAddress {
  enum class Kind : std::uint8_t { LocalPath, External };
  Kind kind = Kind::External;
  std::string text;

  static FirstAddress local(std::string path) { return {Kind::LocalPath, std::move(path)}; }
  static FirstAddress external(std::string url) { return {Kind::External, std::move(url)}; }
  std::string url() const { return kind == Kind::LocalPath ? local_url(text) : text; }
};

// Engine settings chosen per web view. A light local page (a title bar, a dialog) is the
// program's own and nothing else: it gets the smallest web process (no accelerated compositing,
// no media, no page cache), stays on its first page whatever asks it to leave, and takes no drops.
enum class WebviewKind : std::uint8_t { Page, LightLocal };

enum class NavigationDecision : std::uint8_t { Proceed, Cancel };

// How the new-window hook answered. Deny: nothing opens. Opened: before answering, on the
// event-loop thread, the hook built a window whose page web view (named in the answer) has the
// asking web view as its opener. The engine never opens a window of its own.
enum class NewWindowDecision : std::uint8_t { Deny, Opened };

struct NewWindowAnswer {
  NewWindowDecision decision = NewWindowDecision::Deny;
  std::string webview;  // Opened: the new window's page web view
};

enum class PageLoad : std::uint8_t { Started, Finished };
struct PageLoadEvent {
  std::string webview;
  std::string url;  // the web view's current address at that moment
  PageLoad kind = PageLoad::Started;
};

// The camera has the number 1; the rest are told apart for the prompt only.
enum class PermissionKind : std::uint8_t {
  Other = 0,
  Camera = 1,
  Microphone = 2,
  CameraAndMicrophone = 3,
  Geolocation = 4,
  Notifications = 5,
  DisplayCapture = 6,
};
enum class PermissionAnswer : std::uint8_t { Allow = 0, Deny = 1, Default = 2 };

// Why a page could not be loaded: the six classes of a server that cannot be reached (for the
// pages that deserve an offline page), and the failures an error page tells apart.
enum class OfflineClass : std::uint8_t {
  NameNotResolved,
  CannotConnect,
  TimedOut,
  ConnectionReset,
  Disconnected,
  ServerUnreachable,
  Certificate,  // the server's TLS certificate was refused
  TooManyRedirects,
  RefusedAddress,  // an address the engine does not load: an unknown scheme, a barred port
  Other,           // everything else
};
std::string_view to_string(OfflineClass kind);

// How a page's request for a navigation or a new window stands to what the user did in that web
// view. The engine's gesture flag belongs to the whole page, and a frame's handler that runs
// during the user's click elsewhere inherits it, so the framework watches the user's trusted
// presses, clicks and keys in every document of the web view itself.
enum class NavigationTrigger : std::uint8_t {
  // The address the user's own click or Enter chose, in the document that asks: a link's, or the
  // form's that a submit button or a field sends (its query aside).
  UserChoice,
  // Made while the user acts in the web view (within a few seconds of a press or a key) but not
  // tied to what the user chose: a script's, a redirect's, a frame's the user did not touch.
  UserAction,
  // No user action behind it, asked for by the top-level document itself. Told for new windows
  // only, by the origin their request comes from.
  TopDocument,
  // Nothing the user did: a timer, a load, a hidden frame; or a user action already spent.
  Unattributed,
};

struct NavigationRequest {
  std::string url;
  NavigationTrigger trigger = NavigationTrigger::Unattributed;
  // The framework's mark of the user action behind the request (0: none), handed back to it with
  // App::open_for_page, which lets each action open at most one program.
  std::uint64_t action = 0;
};

// How an address a page asked for reaches another program: at once (the user chose it), or only
// after the user's yes to a question over the window.
enum class Consent : std::uint8_t { Given, Ask };

// Asked about every navigation of the web view to an address outside the local origin, its
// frames' included (the engine does not tell them apart). A page web view goes to a local page
// only when the program sends it there (or back and forward in its history), without asking.
using NavigationHook = std::function<NavigationDecision(const NavigationRequest& request)>;
// Asked, on the event-loop thread, about the page's own requests for a new window (window.open,
// a link's target; the address is empty for window.open('')) and about those the framework
// makes for the user; the answer names the window's page web view when the hook built one.
using NewWindowHook = std::function<NewWindowAnswer(const NavigationRequest& request)>;
using PageLoadHook = std::function<void(const PageLoadEvent&)>;
using TitleHook = std::function<void(const std::string& webview, const std::string& title)>;
using PermissionHook =
    std::function<PermissionAnswer(const std::string& webview, PermissionKind kind)>;

// Why a web view's web process ended while it was in use.
enum class ProcessEnd : std::uint8_t { Crashed, OutOfMemory };

struct ProcessEndedEvent {
  std::string webview;
  std::string url;  // the address of the document it showed, empty before the first
  ProcessEnd reason = ProcessEnd::Crashed;
  // 1 when the web view had run steadily before; 2, 3, ... while its process keeps ending again
  // soon after the last recovery.
  unsigned in_a_row = 1;
};

// What brings a web view back after its process ended: its page again (which starts a new
// process), at once or after a pause, or another address instead.
struct Recovery {
  enum class Kind : std::uint8_t { Reload, Show };
  Kind kind = Kind::Reload;
  std::chrono::milliseconds after{0};
  std::string url;  // Show
};
using ProcessEndedHook = std::function<Recovery(const ProcessEndedEvent&)>;

// Everything a web view is built with. Hooks run on the event-loop thread. Files the user drags
// onto a page web view from another program always go to its page, as in a browser.
struct WebviewDescription {
  std::string label;
  FirstAddress first_address;
  // The web view that asked for this one as a new window. The two share a web process (their
  // pages are one site), and when the opener's page asked for the window itself (window.open,
  // a link's target) the engine loads that page here and the opener can script it; the first
  // address is loaded only when the engine does not. None: a page web view gets a process of
  // its own, and every light local page the one light process.
  std::optional<std::string> opener;
  // Runs in the top-level document only, when each document is created, before its scripts.
  std::optional<std::string> injected_script;
  std::optional<Rgba> background;
  Toggle zoom = Toggle::Off;
  // Off: the web view never takes the keyboard, though its page still gets clicks (a title bar
  // beside a page, which keeps the keyboard).
  Toggle keyboard = Toggle::On;
  WebviewKind kind = WebviewKind::Page;
  // On, for a light local page: when its window goes, the web view is kept with its document (a
  // few at most) and given to the next such web view with the same first address, which then
  // makes no new document: the engine keeps part of every document it ever made (the fonts it
  // decoded for it) for the life of its process. The page learns of its new web view by a
  // pageshow event whose persisted is true, as when a page comes back from the back-forward cache.
  Toggle reuse = Toggle::Off;
  // On, for a page web view on a machine without a camera or microphone (a test display): the
  // engine offers stand-in devices. Only the tests turn it on; the program never does.
  Toggle stand_in_capture_devices = Toggle::Off;

  NavigationHook on_navigation;
  NewWindowHook on_new_window;
  PageLoadHook on_page_load;
  TitleHook on_title_changed;
  PermissionHook on_permission;
  // None: the web view shows its page again, at once, or after a pause while its process keeps
  // ending.
  ProcessEndedHook on_process_ended;
};

// What a load-failed callback did with the failure: left it to the engine's error page, or sent
// the web view elsewhere, in which case no error page is loaded over that navigation.
enum class LoadFailedAnswer : std::uint8_t { ErrorPage, Replaced };

// A failed top-level load: the address that failed and its class. A load that was only stopped
// (cancelled, replaced, turned into a download) is no failure.
using LoadFailedCallback =
    std::function<LoadFailedAnswer(const std::string& url, OfflineClass kind)>;

// What a tuning task may do with the engine's web view, on the event-loop thread.
class PlatformWebview {
 public:
  virtual ~PlatformWebview() = default;
  virtual std::string label() const = 0;
  virtual std::string user_agent() const = 0;
  virtual void set_user_agent(const std::string& agent) = 0;
  // Called for every top-level load of this web view that failed, for its whole life.
  virtual void on_load_failed(LoadFailedCallback callback) = 0;
};

}  // namespace kelvaro::framework
