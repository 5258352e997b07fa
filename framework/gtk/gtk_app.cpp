// The application's own life on GTK: starting the toolkit, the run of the loop and its end, the
// registry of windows and web views, and the tasks it runs.
#include "framework/gtk/gtk_app.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "framework/gtk/activation.h"
#include "framework/gtk/browsing_data.h"
#include "framework/gtk/display_kind.h"
#include "framework/gtk/downloads.h"
#include "framework/gtk/folders.h"
#include "framework/gtk/identity.h"
#include "framework/gtk/launcher_entry.h"
#include "framework/gtk/local_origin.h"
#include "framework/gtk/trace_log.h"
#include "framework/gtk/window_extras.h"
#include "framework/secure_random.h"

namespace kelvaro::framework::gtk {

namespace {

// Why the toolkit found no display: the displays the environment names, or that it names none.
Error no_display() {
  std::string names;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    names += (names.empty() ? "" : " or ") + std::string(value);
  }
  if (names.empty())
    return make_error("cannot open a display: neither WAYLAND_DISPLAY nor DISPLAY is set");
  return make_error("cannot open display " + names);
}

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
    if (parts_.local.assets) parts_.local.assets->setup(*this);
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
  EventLoop::post(
      [change = std::move(change)]() mutable { change().ignore("a change queued for the loop"); });
  return {};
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

}  // namespace kelvaro::framework::gtk

// ---- the builder's end ----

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
