#include "framework/gtk/gtk_app.h"

#include <glib-unix.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "framework/gtk/activation.h"
#include "framework/gtk/bridge.h"
#include "framework/gtk/browsing_data.h"
#include "framework/gtk/display_kind.h"
#include "framework/gtk/downloads.h"
#include "framework/gtk/folders.h"
#include "framework/gtk/identity.h"
#include "framework/gtk/launcher_entry.h"
#include "framework/gtk/local_origin.h"
#include "framework/gtk/navigation_guard.h"
#include "framework/gtk/trace_log.h"
#include "framework/gtk/window_extras.h"
#include "framework/secure_random.h"

namespace kelvaro::framework::gtk {

namespace {

Error no_window(std::string_view label) {
  return make_error("no window labelled " + std::string(label));
}
Error no_webview(std::string_view label) {
  return make_error("no web view labelled " + std::string(label));
}

// Why the toolkit found no display: the displays the environment names, or that it names none.
Error no_display() {
  std::string names;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    names += (names.empty() ? "" : " or ") + std::string(value);
  }
  if (names.empty()) return make_error("cannot open a display: neither WAYLAND_DISPLAY nor DISPLAY is set");
  return make_error("cannot open display " + names);
}

// On Wayland the compositor alone knows where windows are.
Error places_unknown() { return make_error("this display does not tell where windows are"); }

std::uint32_t to_u32(int value) { return value < 0 ? 0u : static_cast<std::uint32_t>(value); }

void theme_changed(GObject*, GParamSpec*, gpointer data) {
  static_cast<GtkApp*>(data)->emit_theme_changed();
}

gboolean end_run(gpointer data) {
  static_cast<GtkApp*>(data)->exit_app(0);
  return G_SOURCE_REMOVE;
}

// GLib turns the signal into an event of the loop; the run ends once the events already received
// are handled (an idle comes after them), so a change the window has just seen is saved too.
gboolean on_end_signal(gpointer data) {
  g_idle_add(end_run, data);
  return G_SOURCE_CONTINUE;
}

}  // namespace

GtkApp::GtkApp(AppBuilder::Parts parts)
    : App(parts.states), parts_(std::move(parts)), gate_(parts_.grants) {}

GtkApp::~GtkApp() = default;

Status GtkApp::initialise() {
  loop_.bind_to_current_thread();
  log_dropped_failures(parts_.identifier);
  set_program_identity(parts_.identifier, parts_.product_name);
  // Before the toolkit starts, which takes the startup id out of the environment.
  const LaunchTokens tokens = take_launch_tokens();
  if (!gtk_init_check(nullptr, nullptr)) return no_display();
  launch_token_ = token_for_display(display_kind(gdk_display_get_default()), tokens);
  set_window_class(parts_.identifier);
  if (Status icon = set_default_window_icon(parts_.window_icon); !icon) return icon;

  bridge_key_ = random_hex(32);

  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr) {
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(theme_changed), this);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(theme_changed), this);
  }

  for (auto& plugin : parts_.plugins) {
    Status status = plugin->setup(*this);
    if (!status) {
      return make_error(std::string(plugin->name()) + ": " + status.error().message);
    }
  }
  return {};
}

WebKitWebContext* GtkApp::web_context() {
  if (!context_) {
    // One context (so one network process) and one data manager for every web view, made with
    // the first web view: a launch that hands over to the running instance starts no engine.
    auto data = browsing_data_manager(parts_.identifier);
    context_ = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
    register_local_origin(context_.get(), parts_.local);
    downloads_ = std::make_unique<Downloads>(*this);
    downloads_->attach(context_.get());
  }
  return context_.get();
}

void GtkApp::run(RunEventCallback on_event) {
  on_event_ = std::move(on_event);
  EventLoop::post([this] {
    if (parts_.setup) {
      Status status = parts_.setup(*this);
      if (!status) stop("failed to set up the application", status.error().message);
    }
    emit_run_event({RunEventKind::Ready, {}, {}, 0});
  });
  // The session's end (a logout, a service manager's stop, Ctrl+C) ends the run as closing main
  // does: what is pending is saved and the exit code is 0.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(signal, on_end_signal, this);
  running_ = true;
  gtk_main();
  running_ = false;
  if (downloads_) downloads_->end_all();
  emit_run_event({RunEventKind::Exit, {}, {}, exit_code_});
  std::fflush(stdout);
  std::fflush(stderr);
  // The web processes notice the closed connection and end by themselves.
  ::_exit(exit_code_);
}

void GtkApp::emit_run_event(const RunEvent& event) {
  if (on_event_) on_event_(*this, event);
  for (auto& plugin : parts_.plugins) plugin->on_run_event(*this, event);
}

void GtkApp::emit_window_event(WindowHost& host, const WindowEvent& event) {
  // Listeners may close windows: work from copies, never from the host, once they start.
  const std::string label = host.label;
  const auto listeners = host.listeners;
  for (const auto& listener : listeners) listener(label, event);
  emit_run_event({RunEventKind::Window, label, event, 0});
}

void GtkApp::emit_theme_changed() {
  std::vector<std::string> labels;
  for (const auto& [label, host] : windows_) labels.push_back(label);
  for (const auto& label : labels) {
    if (auto* host = find_window(label)) {
      emit_window_event(*host, {WindowEventKind::ThemeChanged, {}, {}, 1.0, Toggle::Off});
    }
  }
}

void GtkApp::forget_window(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  for (const auto& webview : it->second->webviews) webviews_.erase(webview);
  windows_.erase(it);
}

void GtkApp::forget_webview(const std::string& label) { webviews_.erase(label); }

WindowHost* GtkApp::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebviewHost* GtkApp::host_of_view(WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  for (const auto& [label, host] : webviews_) {
    if (host->view == view) return host.get();
  }
  return nullptr;
}

WebviewHost* GtkApp::find_webview(std::string_view label) {
  auto it = webviews_.find(label);
  return it == webviews_.end() || it->second->view == nullptr ? nullptr : it->second.get();
}

Status GtkApp::change(Change change) {
  if (loop_.on_loop_thread()) return change();
  EventLoop::post([change = std::move(change)]() mutable {
    change().ignore("a change queued for the loop");
  });
  return {};
}

// ---- building ----

Status GtkApp::build_bare_window(const WindowSettings& settings) {
  return loop_.call([&] { return build_window_now(settings); });
}

Status GtkApp::build_webview_window(const WindowSettings& settings, WebviewDescription webview) {
  return loop_.call([&]() -> Status {
    // Shown only once its web view is in place, so it never appears empty.
    WindowSettings hidden = settings;
    hidden.visible = Toggle::Off;
    Status built = build_window_now(hidden);
    if (!built) return built;
    webview.label = settings.label;
    auto* host = find_window(settings.label);
    auto view = create_webview(*host, std::move(webview), {{0, 0}, settings.inner_size});
    if (!view) {
      // Without its web view the window would show nothing and, undecorated, have no way to
      // be closed.
      gtk_widget_destroy(GTK_WIDGET(host->window));
      return view.error();
    }
    if (settings.takes_focus == Toggle::On) gtk_widget_grab_focus(GTK_WIDGET(view.value()));
    host->settings.visible = settings.visible;
    if (settings.visible == Toggle::On) reveal_window(*host);
    return {};
  });
}

Status GtkApp::add_child_webview(std::string_view window, WebviewDescription webview,
                                 LogicalBounds bounds) {
  return loop_.call([&]() -> Status {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    auto view = create_webview(*host, std::move(webview), bounds);
    if (!view) return view.error();
    return {};
  });
}

// ---- lookups ----

std::optional<std::string> GtkApp::get_window(std::string_view label) {
  return loop_.call([&]() -> std::optional<std::string> {
    if (find_window(label) == nullptr) return std::nullopt;
    return std::string(label);
  });
}

std::vector<std::string> GtkApp::all_windows() {
  return loop_.call([&] {
    std::vector<std::string> labels;
    for (const auto& [label, host] : windows_) labels.push_back(label);
    return labels;
  });
}

std::optional<std::string> GtkApp::get_webview(std::string_view label) {
  return loop_.call([&]() -> std::optional<std::string> {
    if (find_webview(label) == nullptr) return std::nullopt;
    return std::string(label);
  });
}

std::optional<std::string> GtkApp::get_webview_window(std::string_view label) {
  return loop_.call([&]() -> std::optional<std::string> {
    auto* webview = find_webview(label);
    if (webview == nullptr || webview->window != label) return std::nullopt;
    auto* window = find_window(webview->window);
    if (window == nullptr) return std::nullopt;
    for (const auto& other : window->webviews) {
      if (other != window->label) return std::nullopt;
    }
    return std::string(label);
  });
}

std::optional<std::string> GtkApp::window_of_webview(std::string_view webview) {
  return loop_.call([&]() -> std::optional<std::string> {
    auto* host = find_webview(webview);
    if (host == nullptr) return std::nullopt;
    return host->window;
  });
}

std::vector<std::string> GtkApp::webviews_of_window(std::string_view window) {
  return loop_.call([&] {
    auto* host = find_window(window);
    return host == nullptr ? std::vector<std::string>{} : host->webviews;
  });
}

// ---- window queries ----

Result<PhysicalSize> GtkApp::window_inner_size(std::string_view window) {
  return loop_.call([&]() -> Result<PhysicalSize> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    int width = 0, height = 0;
    get_contents_size(host->window, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(host->window));
    return PhysicalSize{to_u32(width * scale), to_u32(height * scale)};
  });
}

Result<PhysicalPosition> GtkApp::window_inner_position(std::string_view window) {
  return loop_.call([&]() -> Result<PhysicalPosition> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    GtkWidget* widget = GTK_WIDGET(host->window);
    if (!display_places_windows(gtk_widget_get_display(widget))) return places_unknown();
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk == nullptr) return make_error("window " + std::string(window) + " is not on the screen");
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    const int margin = content_margin(host->window);
    const int scale = gtk_widget_get_scale_factor(widget);
    return PhysicalPosition{(x + margin) * scale, (y + margin) * scale};
  });
}

Result<PhysicalBounds> GtkApp::window_monitor_bounds(std::string_view window) {
  return loop_.call([&]() -> Result<PhysicalBounds> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    GtkWidget* widget = GTK_WIDGET(host->window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk == nullptr) return make_error("window " + std::string(window) + " is not on the screen");
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk);
    if (monitor == nullptr) return make_error("no monitor shows window " + std::string(window));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gtk_widget_get_scale_factor(widget);
    return PhysicalBounds{{area.x * scale, area.y * scale},
                          {to_u32(area.width * scale), to_u32(area.height * scale)}};
  });
}

Result<PhysicalPosition> GtkApp::window_outer_position(std::string_view window) {
  return loop_.call([&]() -> Result<PhysicalPosition> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    if (!display_places_windows(gtk_widget_get_display(GTK_WIDGET(host->window)))) return places_unknown();
    int x = 0, y = 0;
    get_contents_position(host->window, &x, &y);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(host->window));
    return PhysicalPosition{x * scale, y * scale};
  });
}

Result<PhysicalSize> GtkApp::window_outer_size(std::string_view window) {
  return loop_.call([&]() -> Result<PhysicalSize> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(host->window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(host->window));
    if (gdk != nullptr) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      const int margin = content_margin(host->window);
      return PhysicalSize{to_u32((frame.width - 2 * margin) * scale), to_u32((frame.height - 2 * margin) * scale)};
    }
    int width = 0, height = 0;
    get_contents_size(host->window, &width, &height);
    return PhysicalSize{to_u32(width * scale), to_u32(height * scale)};
  });
}

Result<double> GtkApp::window_scale_factor(std::string_view window) {
  return loop_.call([&]() -> Result<double> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(host->window)));
  });
}

Result<bool> GtkApp::window_is_minimized(std::string_view window) {
  return loop_.call([&]() -> Result<bool> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    return (host->state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Result<bool> GtkApp::window_is_maximized(std::string_view window) {
  return loop_.call([&]() -> Result<bool> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    return (host->state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  });
}

Result<bool> GtkApp::window_is_fullscreen(std::string_view window) {
  return loop_.call([&]() -> Result<bool> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    return (host->state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  });
}

Result<bool> GtkApp::window_is_focused(std::string_view window) {
  return loop_.call([&]() -> Result<bool> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    return gtk_window_is_active(host->window) != FALSE;
  });
}

Result<bool> GtkApp::window_is_resizable(std::string_view window) {
  return loop_.call([&]() -> Result<bool> {
    auto* host = find_window(window);
    if (host == nullptr) return no_window(window);
    return gtk_window_get_resizable(host->window) != FALSE;
  });
}

// ---- window changes ----

#define KELVARO_WINDOW_CHANGE(label, body, ...)                              \
  change([this, label = std::string(label) __VA_OPT__(,) __VA_ARGS__]() -> Status { \
    auto* host = find_window(label);                                         \
    if (host == nullptr) return no_window(label);                            \
    body;                                                                    \
    return {};                                                               \
  })

Status GtkApp::show_window(std::string_view window) {
  return KELVARO_WINDOW_CHANGE(window, gtk_widget_show(GTK_WIDGET(host->window)));
}

Status GtkApp::focus_window(std::string_view window) {
  return KELVARO_WINDOW_CHANGE(window,
                               present_window(host->window, std::exchange(offered_token_, std::nullopt)));
}

Status GtkApp::minimize_window(std::string_view window) {
  return KELVARO_WINDOW_CHANGE(window, gtk_window_iconify(host->window));
}

Status GtkApp::unminimize_window(std::string_view window) {
  return KELVARO_WINDOW_CHANGE(window, gtk_window_deiconify(host->window));
}

Status GtkApp::maximize_window(std::string_view window) {
  return KELVARO_WINDOW_CHANGE(window, gtk_window_maximize(host->window));
}

Status GtkApp::unmaximize_window(std::string_view window) {
  return KELVARO_WINDOW_CHANGE(window, gtk_window_unmaximize(host->window));
}

Status GtkApp::close_window(std::string_view window) {
  // Closing is never prevented: listeners hear of the request, then the window goes.
  return change([this, label = std::string(window)]() -> Status {
    auto* host = find_window(label);
    if (host == nullptr) return no_window(label);
    emit_window_event(*host, {WindowEventKind::CloseRequested, {}, {}, 1.0, Toggle::Off});
    if (auto* still = find_window(label)) {
      keep_reusable_webviews(*still);
      gtk_widget_destroy(GTK_WIDGET(still->window));
    }
    return {};
  });
}

Status GtkApp::set_window_fullscreen(std::string_view window, Toggle fullscreen) {
  return KELVARO_WINDOW_CHANGE(window, fullscreen == Toggle::On
                                           ? gtk_window_fullscreen(host->window)
                                           : gtk_window_unfullscreen(host->window),
                               fullscreen);
}

Status GtkApp::set_window_enabled(std::string_view window, Toggle enabled) {
  return KELVARO_WINDOW_CHANGE(
      window, gtk_widget_set_sensitive(GTK_WIDGET(host->window), enabled == Toggle::On), enabled);
}

Status GtkApp::set_window_title(std::string_view window, std::string title) {
  return change([this, label = std::string(window), title = std::move(title)]() -> Status {
    auto* host = find_window(label);
    if (host == nullptr) return no_window(label);
    gtk_window_set_title(host->window, title.c_str());
    return {};
  });
}

Status GtkApp::set_window_resizable(std::string_view window, Toggle resizable) {
  return KELVARO_WINDOW_CHANGE(
      window, gtk_window_set_resizable(host->window, resizable == Toggle::On), resizable);
}

#undef KELVARO_WINDOW_CHANGE

Status GtkApp::set_webview_bounds(std::string_view webview, PhysicalBounds bounds) {
  return change([this, label = std::string(webview), bounds]() -> Status {
    auto* host = find_webview(label);
    if (host == nullptr) return no_webview(label);
    auto* window = find_window(host->window);
    if (window == nullptr) return no_window(host->window);
    // GTK places widgets in logical pixels: divide by the window's integer scale.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window->window)));
    GtkWidget* widget = GTK_WIDGET(host->view);
    gtk_layout_move(window->layout, widget, bounds.position.x / scale, bounds.position.y / scale);
    gtk_widget_set_size_request(widget, static_cast<int>(bounds.size.width) / scale,
                                static_cast<int>(bounds.size.height) / scale);
    return {};
  });
}

Status GtkApp::add_window_event_listener(std::string_view window, WindowEventListener listener) {
  EventLoop::post([this, label = std::string(window), listener = std::move(listener)] {
    if (auto* host = find_window(label)) host->listeners.push_back(listener);
  });
  return {};
}

// ---- web views ----

Status GtkApp::eval_in_webview(std::string_view webview, std::string script) {
  return change([this, label = std::string(webview), script = std::move(script)]() -> Status {
    auto* host = find_webview(label);
    if (host == nullptr) return no_webview(label);
    webkit_web_view_evaluate_javascript(host->view, script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
  });
}

Status GtkApp::navigate_webview(std::string_view webview, std::string url) {
  return change([this, label = std::string(webview), url = std::move(url)]() -> Status {
    auto* host = find_webview(label);
    if (host == nullptr) return no_webview(label);
    load_for_program(*host, url);
    return {};
  });
}

Status GtkApp::reload_webview(std::string_view webview) {
  return change([this, label = std::string(webview)]() -> Status {
    auto* host = find_webview(label);
    if (host == nullptr) return no_webview(label);
    webkit_web_view_reload(host->view);
    return {};
  });
}

Result<std::string> GtkApp::webview_url(std::string_view webview) {
  return loop_.call([&]() -> Result<std::string> {
    auto* host = find_webview(webview);
    if (host == nullptr) return no_webview(webview);
    if (host->committed_url.empty()) {
      return make_error("web view " + std::string(webview) + " has no document yet");
    }
    return host->committed_url;
  });
}

Status GtkApp::with_platform_webview(std::string_view webview, WebviewTask task) {
  return change([this, label = std::string(webview), task = std::move(task)]() mutable -> Status {
    auto* host = find_webview(label);
    if (host == nullptr) return no_webview(label);
    task(*host);
    return {};
  });
}

// ---- tasks ----

Status GtkApp::run_on_event_loop(Task task) {
  loop_.dispatch(std::move(task));
  return {};
}

void GtkApp::spawn_async(Task task) { workers_.submit(std::move(task)); }

Result<std::string> GtkApp::app_data_dir() {
  if (parts_.identifier.empty()) return make_error("the application has no identifier");
  return user_folder(UserFolder::Data, parts_.identifier);
}

void GtkApp::exit_app(int code) {
  if (!running_) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  loop_.dispatch([this, code] {
    if (quitting_) return;
    quitting_ = true;
    exit_code_ = code;
    emit_run_event({RunEventKind::ExitRequested, {}, {}, code});
    gtk_main_quit();
  });
}

// ---- the builder's end ----

}  // namespace kelvaro::framework::gtk

namespace kelvaro::framework {

Result<std::unique_ptr<App>> AppBuilder::build() {
  if (built_) return make_error("the builder was used already");
  built_ = true;
  auto app = std::make_unique<gtk::GtkApp>(std::move(parts_));
  Status status = app->initialise();
  if (!status) return status.error();
  return std::unique_ptr<App>(std::move(app));
}

void run_event_loop(std::unique_ptr<App> app, RunEventCallback on_event) {
  auto* gtk_app = dynamic_cast<gtk::GtkApp*>(app.get());
  if (gtk_app == nullptr) stop("run_event_loop needs an application made by AppBuilder::build");
  // The application lives until the process ends.
  app.release();
  gtk_app->run(std::move(on_event));
}

}  // namespace kelvaro::framework
