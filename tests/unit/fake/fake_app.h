// A recording fake of the application handle: every call is written down in order, windows and
// web views exist only as the test says, queries answer what the test set, and spawned tasks run
// inline or when the test asks. Operations on a label that names nothing fail like the real one.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/app.h"

namespace kelvaro::framework::testing {

struct FakeWindow {
  std::vector<std::string> webviews;
  PhysicalSize inner_size{1280, 820};
  PhysicalPosition inner_position{320, 130};
  PhysicalBounds monitor{{0, 0}, {1920, 1080}};
  PhysicalPosition outer_position{0, 0};
  PhysicalSize outer_size{1280, 820};
  double scale = 1.0;
  bool minimized = false, maximized = false, fullscreen = false, focused = false, resizable = true;
  bool visible = false, enabled = true;
  std::string title;
  std::vector<WindowEventListener> listeners;
  // The window on the desktop, as last set.
  std::optional<TaskbarBadge> overlay;
  std::optional<WindowShape> shape;
  bool wants_attention = false;
  int resize_ring_refreshes = 0;
};

class FakeApp final : public App {
 public:
  FakeApp();

  // Every call, in order: the operation's name, then its arguments separated by spaces,
  // e.g. "show_window main", "eval_in_webview bar-main window.__frame(...)".
  std::vector<std::string> calls;
  std::map<std::string, FakeWindow, std::less<>> windows;
  std::map<std::string, std::string, std::less<>> webview_urls;         // web view -> address
  std::map<std::string, WebviewDescription, std::less<>> descriptions;  // as built
  std::map<std::string, WindowSettings, std::less<>> window_settings;   // as built
  std::map<std::string, std::string, std::less<>> user_agents;          // for the platform facade
  std::map<std::string, std::vector<LoadFailedCallback>, std::less<>> load_failed;
  std::map<std::string, LogicalBounds, std::less<>> added_bounds;        // web view -> as added
  std::map<std::string, PhysicalBounds, std::less<>> webview_bounds;     // web view -> as last set
  std::map<std::string, std::vector<std::string>, std::less<>> scripts;  // evaluated, in order
  // Operation names that fail with "fake failure: <name>".
  std::set<std::string, std::less<>> failing;
  std::string data_dir = "/tmp/kelvaro-fake-data";
  std::string product_name = "Kelvaro";  // the notifications' default title
  std::optional<int> exit_code;

  enum class Spawn { Inline, OnDemand };
  Spawn spawn = Spawn::Inline;
  std::vector<Task> pending;
  // Runs the spawned tasks held back (and any they spawn), in order.
  void run_pending();

  // Test set-up: a window holding these web views (each at an empty address).
  FakeWindow& add_window(const std::string& label, std::vector<std::string> webviews = {});
  // Delivers an event to the window's listeners, as the loop would.
  void fire(const std::string& window, const WindowEvent& event);
  // Calls that begin with the prefix, in order.
  std::vector<std::string> calls_starting(std::string_view prefix) const;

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
  // Recorded as "open_with_system <text>" and "show_notification <title>|<body>"; the outcome
  // is given at once (success, or the failure the test set).
  Status open_with_system(std::string_view text, Outcome outcome = {}) override;
  // Recorded as "open_for_page page-main mailto:a@b.c given" (or "ask").
  void open_for_page(std::string_view webview, const NavigationRequest& request,
                     Consent consent) override;
  Notification notification_builder() override;
  Status show_notification(Notification notification) override;

  // Recorded as "set_taskbar_overlay main badge 3" (with its count) or "... none",
  // "request_window_attention main informational", "set_window_shape main 0,0,100,50 0,50,100,10"
  // or "... none", "refresh_resize_ring main".
  Status set_taskbar_overlay(std::string_view window, std::optional<TaskbarBadge> badge) override;
  Status request_window_attention(std::string_view window, AttentionKind kind) override;
  Status set_window_shape(std::string_view window, std::optional<WindowShape> shape) override;
  Status refresh_resize_ring(std::string_view window) override;

 private:
  void record(std::string call);
  std::optional<Error> failure(std::string_view operation) const;
  FakeWindow* window(std::string_view label);
  std::optional<std::string> owner_of(std::string_view webview) const;
};

}  // namespace kelvaro::framework::testing
