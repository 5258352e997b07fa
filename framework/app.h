// The application: its builder, the handle every part of the program works through, and the
// event loop. Windows and web views are named by their labels; a label that names nothing is
// an error, never a crash.
//
// Threads: the event loop runs on the main thread. Any call made on that thread runs at once.
// From another thread, creating a window or a web view and every query wait for the loop's
// answer, while changes of a window, scripts and tasks handed to a web view are only queued
// (their Status then only says the request was queued).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets.h"
#include "framework/desktop.h"
#include "framework/gate.h"
#include "framework/invoke.h"
#include "framework/notification.h"
#include "framework/result.h"
#include "framework/state.h"
#include "framework/unique_function.h"
#include "framework/stop.h"
#include "framework/webview.h"
#include "framework/window.h"

namespace kelvaro::framework {

class App;

enum class RunEventKind : std::uint8_t {
  Ready,          // set-up ran; the loop is taking events
  Window,         // window, window_event
  ExitRequested,  // exit_code; never prevented
  Exit,           // the loop ended; the process ends after this event
};

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  std::string window;
  WindowEvent window_event{};
  int exit_code = 0;
};

using RunEventCallback = std::function<void(App& app, const RunEvent& event)>;
using SetupHook = std::function<Status(App& app)>;
// Tasks may own move-only state, such as an invocation whose answer they give.
using Task = UniqueFunction<void()>;
using WebviewTask = UniqueFunction<void(PlatformWebview& webview)>;

// A facility added to the application; facilities are set up in the order added, while the
// application is built, and see every run event after the application's own callback.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual Status setup(App& app) = 0;
  virtual void on_run_event(App& /*app*/, const RunEvent& /*event*/) {}
};

class App {
 public:
  virtual ~App() = default;

  // Shared states. On the running application a second value of a type is dropped and the
  // first kept; state<T>() stops the program when no value of T was registered.
  template <class T>
  Managed manage_state(T value) {
    return states_->add<T>(std::move(value));
  }
  template <class T>
  T* try_state() const {
    return states_->find<T>();
  }
  template <class T>
  T& state() const {
    T* value = states_->find<T>();
    if (value == nullptr) stop("state not managed: " + state_type_name(typeid(T)));
    return *value;
  }

  // Building. Each returns once the window or web view exists, or with the error.
  virtual Status build_bare_window(const WindowSettings& settings) = 0;
  // A window with one web view of the window's label.
  virtual Status build_webview_window(const WindowSettings& settings,
                                      WebviewDescription webview) = 0;
  virtual Status add_child_webview(std::string_view window, WebviewDescription webview,
                                   LogicalBounds bounds) = 0;

  // Lookups: the label itself when it names something, else none.
  virtual std::optional<std::string> get_window(std::string_view label) = 0;
  virtual std::vector<std::string> all_windows() = 0;
  virtual std::optional<std::string> get_webview(std::string_view label) = 0;
  // The web view of that label when its window holds only web views of the window's label.
  virtual std::optional<std::string> get_webview_window(std::string_view label) = 0;
  virtual std::optional<std::string> window_of_webview(std::string_view webview) = 0;
  virtual std::vector<std::string> webviews_of_window(std::string_view window) = 0;

  // Window queries.
  virtual Result<PhysicalSize> window_inner_size(std::string_view window) = 0;
  // Where the inner area's top-left corner lies on the screen; fails where the display does not
  // tell clients where their windows are.
  virtual Result<PhysicalPosition> window_inner_position(std::string_view window) = 0;
  // The full geometry of the monitor that holds most of the window, panels included.
  virtual Result<PhysicalBounds> window_monitor_bounds(std::string_view window) = 0;
  virtual Result<PhysicalPosition> window_outer_position(std::string_view window) = 0;
  virtual Result<PhysicalSize> window_outer_size(std::string_view window) = 0;
  virtual Result<double> window_scale_factor(std::string_view window) = 0;
  virtual Result<bool> window_is_minimized(std::string_view window) = 0;
  virtual Result<bool> window_is_maximized(std::string_view window) = 0;
  virtual Result<bool> window_is_fullscreen(std::string_view window) = 0;
  virtual Result<bool> window_is_focused(std::string_view window) = 0;
  virtual Result<bool> window_is_resizable(std::string_view window) = 0;

  // Window changes.
  virtual Status show_window(std::string_view window) = 0;
  virtual Status focus_window(std::string_view window) = 0;
  virtual Status minimize_window(std::string_view window) = 0;
  virtual Status unminimize_window(std::string_view window) = 0;
  virtual Status maximize_window(std::string_view window) = 0;
  virtual Status unmaximize_window(std::string_view window) = 0;
  virtual Status close_window(std::string_view window) = 0;
  virtual Status set_window_fullscreen(std::string_view window, Toggle fullscreen) = 0;
  virtual Status set_window_enabled(std::string_view window, Toggle enabled) = 0;
  virtual Status set_window_title(std::string_view window, std::string title) = 0;
  virtual Status set_window_resizable(std::string_view window, Toggle resizable) = 0;
  virtual Status set_webview_bounds(std::string_view webview, PhysicalBounds bounds) = 0;
  // The listener lives as long as the window; registration always goes through the queue.
  virtual Status add_window_event_listener(std::string_view window,
                                           WindowEventListener listener) = 0;

  // The window on the desktop. Changes: from another thread they are only queued.
  // A badge over the bottom-right corner of the window's icon, or none for the plain icon; docks
  // that follow launcher entries are told the sum of the counts of the windows with a badge.
  virtual Status set_taskbar_overlay(std::string_view window,
                                     std::optional<TaskbarBadge> badge) = 0;
  // Marks the window as wanting the user until it gets the focus; nothing when it has it.
  virtual Status request_window_attention(std::string_view window, AttentionKind kind) = 0;
  // Cuts the window to the shape, or gives it back its full rectangle (none).
  virtual Status set_window_shape(std::string_view window, std::optional<WindowShape> shape) = 0;
  // An undecorated window's resize ring follows its size and state by itself; this lays it out
  // again and raises it above the web views.
  virtual Status refresh_resize_ring(std::string_view window) = 0;

  // Web views.
  virtual Status eval_in_webview(std::string_view webview, std::string script) = 0;
  virtual Status navigate_webview(std::string_view webview, std::string url) = 0;
  virtual Status reload_webview(std::string_view webview) = 0;
  // The address of the web view's current top-level document, as it was committed: a load still
  // on its way does not change it. A failure before the first document.
  virtual Result<std::string> webview_url(std::string_view webview) = 0;
  // Runs the task once on the event-loop thread with the engine's web view.
  virtual Status with_platform_webview(std::string_view webview, WebviewTask task) = 0;

  // Tasks.
  virtual Status run_on_event_loop(Task task) = 0;
  virtual void spawn_async(Task task) = 0;

  // The per-user data folder of this application (XDG data home joined with its identifier).
  virtual Result<std::string> app_data_dir() = 0;

  // Ends the loop with the code; when the loop cannot be reached the process ends at once.
  virtual void exit_app(int code) = 0;

  // Facilities (each needs its plugin; without it the call fails at once). Neither waits: the
  // Status says whether the request went out, the outcome arrives later on the loop thread.
  // Hands an address (https:, mailto:, ...) to the user's default application for it.
  virtual Status open_with_system(std::string_view text, Outcome outcome = {}) = 0;
  // Hands an address that a page of the web view asked for to the user's default program for it,
  // on the user action the request comes with: at once when consent is given, else only after
  // the user's yes to a question over the web view's window. One user action opens at most one
  // program, and while a question is open over a window every further request of its pages is
  // dropped; so is an address no program takes.
  virtual void open_for_page(std::string_view webview, const NavigationRequest& request,
                             Consent consent) = 0;
  // A notification with the facility's defaults: the product name as its title.
  virtual Notification notification_builder() = 0;
  virtual Status show_notification(Notification notification) = 0;

 protected:
  explicit App(std::shared_ptr<StateRegistry> states) : states_(std::move(states)) {}

 private:
  std::shared_ptr<StateRegistry> states_;
};

class AppBuilder {
 public:
  AppBuilder();

  AppBuilder& add_plugin(std::unique_ptr<Plugin> plugin);
  // A second value of a type already registered on the builder stops the program.
  template <class T>
  AppBuilder& manage_state(T value) {
    if (parts_.states->add<T>(std::move(value)) == Managed::AlreadyPresent) {
      stop("state already managed: " + state_type_name(typeid(T)));
    }
    return *this;
  }
  AppBuilder& set_identifier(std::string identifier);
  // The name people see: notification titles and the application's name on the desktop.
  AppBuilder& set_product_name(std::string name);
  // The default icon of every window, as PNG bytes.
  AppBuilder& set_window_icon(std::vector<std::uint8_t> png);
  AppBuilder& set_setup_hook(SetupHook hook);
  AppBuilder& set_invoke_handler(InvokeHandler handler);
  AppBuilder& set_command_grants(CommandGrants grants);
  AppBuilder& set_local_content(LocalContent content);

  // Creates the event loop's context on this thread (which becomes the loop thread) and sets
  // up the facilities in order. Only the first call builds; the builder is spent afterwards.
  Result<std::unique_ptr<App>> build();

  struct Parts {
    std::shared_ptr<StateRegistry> states;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::string identifier;
    std::string product_name;
    std::vector<std::uint8_t> window_icon;
    SetupHook setup;
    InvokeHandler invoke;
    CommandGrants grants;
    LocalContent local;
  };

 private:
  Parts parts_;
  bool built_ = false;
};

// Runs the setup hook once when the loop starts (its error stops the program with
// "failed to set up the application: <text>"), then the loop; ends the process with the
// loop's exit code.
[[noreturn]] void run_event_loop(std::unique_ptr<App> app, RunEventCallback on_event);

}  // namespace kelvaro::framework
