// The application on GTK 3 and WebKitGTK: windows, their web views, the bridge, the local origin.
// Everything in here runs on the loop thread; the App methods carry calls from other threads
// there (waiting for creations and queries, queueing changes).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/app.h"
#include "framework/gtk/event_loop.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/webview_host.h"
#include "framework/gtk/window_host.h"

namespace kelvaro::framework::gtk {

class Downloads;
class LauncherEntry;

// Who loads a new window's page: the engine, which asked for the window itself, or the framework,
// for a link the user opened in a new window, which the engine never asks for.
enum class NewWindowLoad : std::uint8_t { ByEngine, ByFramework };

class GtkApp final : public App {
 public:
  using Change = UniqueFunction<Status()>;

  explicit GtkApp(AppBuilder::Parts parts);
  ~GtkApp() override;

  Status initialise();
  [[noreturn]] void run(RunEventCallback on_event);

  // App
  Status build_bare_window(const WindowSettings& settings) override;
  Status build_webview_window(const WindowSettings& settings, WebviewDescription webview) override;
  Status add_child_webview(std::string_view window, WebviewDescription webview,
                           LogicalBounds bounds) override;
  std::optional<std::string> get_window(std::string_view label) override;
  std::vector<std::string> all_windows() override;
  std::optional<std::string> get_webview(std::string_view label) override;
  std::optional<std::string> get_webview_window(std::string_view label) override;
  std::optional<std::string> window_of_webview(std::string_view webview) override;
  std::vector<std::string> webviews_of_window(std::string_view window) override;
  Result<PhysicalSize> window_inner_size(std::string_view window) override;
  Result<PhysicalPosition> window_inner_position(std::string_view window) override;
  Result<PhysicalBounds> window_monitor_bounds(std::string_view window) override;
  Result<PhysicalPosition> window_outer_position(std::string_view window) override;
  Result<PhysicalSize> window_outer_size(std::string_view window) override;
  Result<double> window_scale_factor(std::string_view window) override;
  Result<bool> window_is_minimized(std::string_view window) override;
  Result<bool> window_is_maximized(std::string_view window) override;
  Result<bool> window_is_fullscreen(std::string_view window) override;
  Result<bool> window_is_focused(std::string_view window) override;
  Result<bool> window_is_resizable(std::string_view window) override;
  Status show_window(std::string_view window) override;
  Status focus_window(std::string_view window) override;
  Status minimize_window(std::string_view window) override;
  Status unminimize_window(std::string_view window) override;
  Status maximize_window(std::string_view window) override;
  Status unmaximize_window(std::string_view window) override;
  Status close_window(std::string_view window) override;
  Status set_window_fullscreen(std::string_view window, Toggle fullscreen) override;
  Status set_window_enabled(std::string_view window, Toggle enabled) override;
  Status set_window_title(std::string_view window, std::string title) override;
  Status set_window_resizable(std::string_view window, Toggle resizable) override;
  Status set_webview_bounds(std::string_view webview, PhysicalBounds bounds) override;
  Status add_window_event_listener(std::string_view window, WindowEventListener listener) override;
  Status eval_in_webview(std::string_view webview, std::string script) override;
  Status navigate_webview(std::string_view webview, std::string url) override;
  Status reload_webview(std::string_view webview) override;
  Result<std::string> webview_url(std::string_view webview) override;
  Status with_platform_webview(std::string_view webview, WebviewTask task) override;
  Status run_on_event_loop(Task task) override;
  void spawn_async(Task task) override;
  Result<std::string> app_data_dir() override;
  void exit_app(int code) override;
  Status open_with_system(std::string_view text, Outcome outcome = {}) override;
  void open_for_page(std::string_view webview, const NavigationRequest& request,
                     Consent consent) override;
  Notification notification_builder() override;
  Status show_notification(Notification notification) override;

  // For the facilities built on this backend.
  const std::string& identifier() const { return parts_.identifier; }
  const std::string& product_name() const { return parts_.product_name; }
  // The token the launcher gave this launch for bringing a window forward, if any.
  const std::optional<std::string>& launch_token() const { return launch_token_; }
  // The token of a later launch, offered while its hand-over is delivered: the first window
  // brought forward (focus_window) spends it. None withdraws what was not spent.
  void offer_activation_token(std::optional<std::string> token) {
    offered_token_ = std::move(token);
  }
  // Runs for every window once it exists and before it is first shown (loop thread).
  using WindowBuiltHook = std::function<void(WindowHost& window)>;
  void on_window_built(WindowBuiltHook hook) { window_built_.push_back(std::move(hook)); }

  // The window on the desktop (window_extras.cpp).
  Status set_taskbar_overlay(std::string_view window, std::optional<TaskbarBadge> badge) override;
  Status request_window_attention(std::string_view window, AttentionKind kind) override;
  Status set_window_shape(std::string_view window, std::optional<WindowShape> shape) override;
  Status refresh_resize_ring(std::string_view window) override;
  // Made on first use, so a run that never shows a badge never touches the session bus.
  LauncherEntry& launcher_entry();

  // Called by the signal handlers of windows and web views (loop thread).
  void emit_window_event(WindowHost& host, const WindowEvent& event);
  void forget_window(const std::string& label);
  // Takes the window's reusable web views out of it while it still stands, when it is asked to
  // close (kept_webviews.cpp).
  void keep_reusable_webviews(WindowHost& window);
  // A web view whose web process ended gets a new engine web view in its place, in a process
  // that runs (process_recovery.cpp); a kept one is dropped.
  void rebuild_webview(WebviewHost& host, const Recovery& recovery);
  void handle_bridge_message(WebviewHost& host, JSCValue* message, WebKitScriptMessageReply* reply);
  GtkWidget* handle_new_window(WebviewHost& opener, NavigationRequest request,
                               NewWindowLoad load = NewWindowLoad::ByEngine);
  void emit_theme_changed();
  WindowHost* find_window_host(std::string_view label);
  // The host of a live web view of ours; none for any other.
  WebviewHost* host_of_view(WebKitWebView* view);

 private:
  // A change: at once on the loop thread, else queued (success then means "queued").
  Status change(Change change);
  // A query of the named window or web view, answered on the loop thread; an error when there is
  // none by that label.
  template <typename Host, typename Read>
  auto query(std::string_view label, Read read) -> std::invoke_result_t<Read&, Host&>;
  // A change of the named window or web view (see change); an error when there is none.
  template <typename Host, typename Apply>
  Status change(std::string_view label, Apply apply);

  WindowHost* find_window(std::string_view label);
  WebviewHost* find_webview(std::string_view label);
  template <typename Host>
  Host* find(std::string_view label);
  WebKitWebContext* web_context();
  Status build_window_now(const WindowSettings& settings);
  // Shows a built window as its settings say: with the focus when it takes the focus.
  void reveal_window(WindowHost& host);
  Result<WebKitWebView*> create_webview(WindowHost& window, WebviewDescription description,
                                        LogicalBounds bounds);
  // A web view kept from a closed window for one like it (kept_webviews.cpp), or none.
  // Drops a kept web view whose process ended.
  void forget_kept(const WebviewHost& host);
  WebviewHost* reuse_webview(WindowHost& window, WebviewDescription& description,
                             LogicalBounds bounds);
  // Who loads a new web view's first page: the framework, or the engine that asked for it.
  enum class FirstLoad : std::uint8_t { ByFramework, ByEngine };
  // Makes the engine's web view of the host (its content manager, scripts and every signal) at
  // its place in the layout; it shows once it can be drawn.
  WebKitWebView* build_view(WebviewHost& host, GtkLayout* layout, LogicalBounds bounds,
                            WebKitWebView* related, GObjectPtr<WebKitSettings> settings,
                            FirstLoad first_load);
  // The web view process it shares: its opener's, the light process for a light local page.
  Result<WebKitWebView*> related_view(const WebviewDescription& description);
  void load_first_address(WebviewHost& host);
  // A web view of that kind (other than `besides`) whose web process runs, which the next one
  // may share; none when there is none.
  WebKitWebView* running_view(WebviewKind kind, const WebviewHost* besides);
  void emit_run_event(const RunEvent& event);
  Status run_framework_command(WebviewHost& host, std::string_view command);

  AppBuilder::Parts parts_;
  Gate gate_;
  EventLoop loop_;
  WorkerPool workers_{2};
  std::string bridge_key_;
  GObjectPtr<WebKitWebContext> context_;
  std::map<std::string, std::unique_ptr<WindowHost>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<WebviewHost>, std::less<>> webviews_;
  // Each holds its web view, which no window holds meanwhile.
  struct KeptWebview {
    std::unique_ptr<WebviewHost> host;
    GObjectPtr<GtkWidget> widget;
  };
  std::vector<KeptWebview> kept_;
  RunEventCallback on_event_;
  std::vector<WindowBuiltHook> window_built_;
  std::atomic<bool> running_{false};
  bool quitting_ = false;
  int exit_code_ = 0;
  // While the engine waits for the web view of a window a page asked for: the asking web view,
  // and the web views built for it meanwhile, which leave their first load to the engine.
  struct EngineOpening {
    std::string opener;
    std::vector<std::string> built;
  };
  std::optional<EngineOpening> engine_opening_;
  std::unique_ptr<LauncherEntry> launcher_;
  std::unique_ptr<Downloads> downloads_;
  std::optional<std::string> launch_token_;
  std::optional<std::string> offered_token_;
};

// The error for a window or web view that is not there: "no window labelled main".
template <typename Host>
Error not_found(std::string_view label) {
  return make_error("no " + std::string(Host::kNoun) + " labelled " + std::string(label));
}

template <typename Host>
Host* GtkApp::find(std::string_view label) {
  if constexpr (std::is_same_v<Host, WindowHost>) {
    return find_window(label);
  } else {
    return find_webview(label);
  }
}

template <typename Host, typename Read>
auto GtkApp::query(std::string_view label, Read read) -> std::invoke_result_t<Read&, Host&> {
  return loop_.call([&]() -> std::invoke_result_t<Read&, Host&> {
    Host* host = find<Host>(label);
    if (host == nullptr) return not_found<Host>(label);
    return read(*host);
  });
}

template <typename Host, typename Apply>
Status GtkApp::change(std::string_view label, Apply apply) {
  return change([this, label = std::string(label), apply = std::move(apply)]() mutable -> Status {
    Host* host = find<Host>(label);
    if (host == nullptr) return not_found<Host>(label);
    if constexpr (std::is_void_v<std::invoke_result_t<Apply&, Host&>>) {
      apply(*host);
      return {};
    } else {
      return apply(*host);
    }
  });
}

}  // namespace kelvaro::framework::gtk
