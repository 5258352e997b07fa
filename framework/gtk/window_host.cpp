// Windows on GTK: how one is built and placed, how its signals reach the application, and the
// App's queries and changes of windows.
#include "framework/gtk/window_host.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "framework/gtk/activation.h"
#include "framework/gtk/display_kind.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/monitors.h"
#include "framework/gtk/placement.h"
#include "framework/gtk/window_extras.h"

namespace kelvaro::framework::gtk {

namespace {

int to_int(double value) { return static_cast<int>(std::lround(value)); }
// Clamps negatives to 0 before the unsigned cast. A width of (30 - 2 * 20) * 1 = -10 becomes 0
// rather than wrapping to a huge value.
std::uint32_t to_u32(int value) { return value < 0 ? 0u : static_cast<std::uint32_t>(value); }

// On Wayland the compositor alone knows where windows are.
Error places_unknown() { return make_error("this display does not tell where windows are"); }

// Used when the window has no GdkWindow yet, that is, before it is realised.
Error not_on_screen(std::string_view window) {
  return make_error("window " + std::string(window) + " is not on the screen");
}

// ---- placing a new window ----

// Its size held inside the work area of the monitor it opens on, never below its minimum, and
// where the display lets us place windows, the place asked for or the middle of that work area.
// Sizes and places are of the contents; the frame's margin goes around them.
void place_new_window(WindowHost& host) {
  // Example: contents 800x600 asked at (100, 50), with a margin of 20. The monitor showing that
  // rectangle is found, and the size is fitted to its work area. The default size becomes 840x640,
  // and the window is moved to (80, 30), so that the contents land where they were asked.
  GtkWindow* window = host.window;
  const WindowSettings& settings = host.settings;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int margin = content_margin(window);
  ScreenSize size{to_int(settings.inner_size.width), to_int(settings.inner_size.height)};
  // Without a minimum, 1x1 is used, so fit_size never shrinks the contents to nothing.
  const ScreenSize minimum = settings.min_inner_size
                                 ? ScreenSize{to_int(settings.min_inner_size->width),
                                              to_int(settings.min_inner_size->height)}
                                 : ScreenSize{1, 1};
  std::optional<Monitor> monitor;
  // The monitor is taken from the asked rectangle. If none shows it, or no place was asked, the
  // primary monitor is used.
  if (settings.position) {
    monitor = monitor_showing(display, {to_int(settings.position->x), to_int(settings.position->y),
                                        size.width, size.height});
  }
  if (!monitor) monitor = primary_monitor(display);
  // With no monitor at all, the size stays as asked, unfitted.
  if (monitor) size = fit_size(size, monitor->work_area, minimum);
  gtk_window_set_default_size(window, size.width + 2 * margin, size.height + 2 * margin);
  // With neither a place nor a monitor, this (0, 0) only ends up in host.placed. The toolkit
  // centres the window itself further down.
  ScreenRect place{0, 0, size.width, size.height};
  if (settings.position) {
    place = {to_int(settings.position->x), to_int(settings.position->y), size.width, size.height};
  } else if (monitor) {
    place = centre_in(size, monitor->work_area);
  }
  // Recorded even where the display does not place windows, because the window-state facility
  // reads host.placed in its built hook.
  host.placed = {place.x, place.y, place.width, place.height};

  if (!display_places_windows(display)) {
    // The compositor places windows, an owned one over its owner; asking the toolkit to centre
    // would only have it look for a pointer that a desktop may not have.
    return;
  }
  if (settings.position || monitor) {
    // The toolkit moves the whole window, including its transparent margin, so the margin is
    // subtracted to put the contents at the place.
    gtk_window_move(window, place.x - margin, place.y - margin);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
}

// ---- window signals ----

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  // Sizes are the event's logical size less the margin on both sides, then scaled. With a width of
  // 840, a margin of 20 and scale 2, that gives (840 - 40) * 2 = 1600. On the first event both
  // last values are empty, so both Resized and Moved fire.
  auto& host = *static_cast<WindowHost*>(data);
  const int scale = gtk_widget_get_scale_factor(widget);
  const int margin = content_margin(host.window);
  int x = 0, y = 0;
  // The position comes from get_contents_position, not from the event's x and y, so it matches
  // what window_outer_position reports.
  get_contents_position(host.window, &x, &y);
  const PhysicalSize size{
      static_cast<std::uint32_t>(std::max(0, (event->width - 2 * margin) * scale)),
      static_cast<std::uint32_t>(std::max(0, (event->height - 2 * margin) * scale))};
  const PhysicalPosition position{x * scale, y * scale};
  GtkApp* app = host.app;
  // Copied because a Resized listener may close the window and free the host. The host is looked
  // up again by label before Moved is sent.
  const std::string label = host.label;
  const bool resized = host.last_size != size;
  const bool moved = host.last_position != position;
  // Both are stored before any listener runs, so a listener that triggers another configure event
  // is judged against the new values.
  host.last_size = size;
  host.last_position = position;
  if (resized)
    app->emit_window_event(host,
                           {WindowEventKind::Resized, size, position, 1.0 * scale, Toggle::Off});
  if (auto* still = moved ? app->find_window_host(label) : nullptr) {
    app->emit_window_event(*still,
                           {WindowEventKind::Moved, size, position, 1.0 * scale, Toggle::Off});
  }
  // FALSE lets the other configure handlers, such as the window-state facility's and the toolkit's
  // own, see the event too.
  return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  // Kept for the window_is_minimized, maximized and fullscreen queries. Until the first state
  // event it is 0, and all three report false.
  static_cast<WindowHost*>(data)->state = desktop_state(gtk_widget_get_display(widget),
                                                        event->new_window_state);
  return FALSE;
}

// After the window's own handler, so its maximised and fullscreen answers are the new ones.
gboolean on_window_state_changed(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  constexpr int kShapeStates = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED |
                               GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED |
                               GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_RIGHT_TILED |
                               GDK_WINDOW_STATE_BOTTOM_TILED | GDK_WINDOW_STATE_LEFT_TILED;
  // Changes of other bits, such as focus or stickiness, leave the contents' size alone and send
  // nothing.
  if ((event->changed_mask & kShapeStates) == 0) return FALSE;
  auto& host = *static_cast<WindowHost*>(data);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(host.window));
  // The frame may have dropped or taken back its margin just now: the listeners lay the window out
  // at the contents' size as it is now, and the next configure event is judged against that.
  int width = 0, height = 0;
  get_contents_size(host.window, &width, &height);
  // Without this, the next configure event would compare against the size from before the frame
  // changed and send a second Resized for the same size.
  host.last_size = PhysicalSize{static_cast<std::uint32_t>(width * scale),
                                static_cast<std::uint32_t>(height * scale)};
  host.app->emit_window_event(
      host, {WindowEventKind::StateChanged, *host.last_size,
             host.last_position.value_or(PhysicalPosition{}), 1.0 * scale, Toggle::Off});
  return FALSE;
}

void on_active(GObject*, GParamSpec*, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  // Focused events carry no size or position; the toggle says whether the window gained or lost
  // focus.
  const bool active = gtk_window_is_active(host.window) != FALSE;
  host.app->emit_window_event(
      host, {WindowEventKind::Focused, {}, {}, 1.0, active ? Toggle::On : Toggle::Off});
}

void on_scale(GObject*, GParamSpec*, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  // Read after the property changed, so this is the new integer factor, sent as a double.
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(host.window));
  host.app->emit_window_event(host, {WindowEventKind::ScaleChanged, {}, {}, scale, Toggle::Off});
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  GtkApp* app = host.app;
  // Copied for the same reason as in on_configure: a CloseRequested listener may already have
  // destroyed the window.
  const std::string label = host.label;
  app->emit_window_event(host, {WindowEventKind::CloseRequested, {}, {}, 1.0, Toggle::Off});
  // While the window still stands, before the toolkit takes it down.
  if (auto* still = app->find_window_host(label)) app->keep_reusable_webviews(*still);
  // Returning FALSE lets the toolkit's default handler go on to destroy the window, which then
  // reaches on_destroy.
  return FALSE;  // never prevented
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  GtkApp* app = host.app;
  const std::string label = host.label;
  // Nulled before listeners hear of it, so nothing reached from the Destroyed event works on the
  // dying widget.
  host.window = nullptr;
  app->emit_window_event(host, {WindowEventKind::Destroyed, {}, {}, 1.0, Toggle::Off});
  // The last step, and host is not touched after it.
  app->forget_window(label);
}

void on_realize(GtkWidget* widget, gpointer data) {
  const auto& settings = static_cast<WindowHost*>(data)->settings;
  // Example: with minimizable and resizable Off, this becomes GDK_FUNC_ALL | GDK_FUNC_MINIMIZE |
  // GDK_FUNC_RESIZE, and the window manager offers everything but those two. With all three On
  // nothing is set, and the window manager's defaults stand.
  int functions = GDK_FUNC_ALL;
  if (settings.minimizable == Toggle::Off) functions |= GDK_FUNC_MINIMIZE;
  if (settings.maximizable == Toggle::Off) functions |= GDK_FUNC_MAXIMIZE;
  if (settings.resizable == Toggle::Off) functions |= GDK_FUNC_RESIZE;
  // With GDK_FUNC_ALL set, the other bits name the functions taken away.
  if (functions != GDK_FUNC_ALL) {
    // Needs the GdkWindow, which exists only from realisation on; that is why this runs in the
    // realize handler.
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
  }
}

// ---- building a window ----

Status label_free_for_window(GtkApp& app, const std::string& label) {
  // Labels are the keys of windows_, so an empty label and a label already in use are both
  // refused.
  if (label.empty()) return make_error("a window needs a label");
  if (app.find_window_host(label) != nullptr)
    return make_error("a window labelled " + label + " exists already");
  return {};
}

std::unique_ptr<WindowHost> new_window_host(GtkApp& app, const WindowSettings& settings) {
  auto host = std::make_unique<WindowHost>();
  host->app = &app;
  host->label = settings.label;
  host->settings = settings;
  // The toplevel belongs to the toolkit. The host only points at it until on_destroy nulls the
  // pointer.
  host->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  return host;
}

void apply_window_settings(const WindowHost& host) {
  GtkWindow* window = host.window;
  const WindowSettings& settings = host.settings;
  gtk_window_set_title(window, settings.title.c_str());
  if (settings.min_inner_size && settings.decorations == Toggle::On) {
    // An undecorated window's frame adds its margin to the minimum.
    GdkGeometry geometry{};
    geometry.min_width = to_int(settings.min_inner_size->width);
    geometry.min_height = to_int(settings.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, settings.decorations == Toggle::On);
  gtk_window_set_resizable(window, settings.resizable == Toggle::On);
  // The taskbar and pager hints are always set together.
  if (settings.taskbar_entry == Toggle::Off) {
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }
  // A window that does not take focus neither accepts it nor takes it when mapped.
  gtk_window_set_accept_focus(window, settings.takes_focus == Toggle::On);
  gtk_window_set_focus_on_map(window, settings.takes_focus == Toggle::On);
}

// An owned window is its owner's dialog: window managers place it over the owner and, unlike a
// plain window without a taskbar entry, give it the focus when it appears. It is modal, as the
// owner takes no input while it is open (GNOME's compositor centres only modal dialogs over their
// owner); owner and dialog share a window group of their own, so that the other windows go on
// taking input.
void make_dialog_of(GtkWindow* window, GtkWindow* owner) {
  gtk_window_set_transient_for(window, owner);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(window, TRUE);
  // A new group is made only when the owner still shares the default group. A second dialog of the
  // same owner joins the owner's existing group.
  if (!gtk_window_has_group(owner)) {
    auto group = adopt(gtk_window_group_new());
    gtk_window_group_add_window(group.get(), owner);
  }
  gtk_window_group_add_window(gtk_window_get_group(owner), window);
}

void add_layout(WindowHost& host) {
  // A layout with no scroll adjustments. Web views are put into it at fixed positions.
  host.layout = GTK_LAYOUT(gtk_layout_new(nullptr, nullptr));
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.layout));
  gtk_widget_show(GTK_WIDGET(host.layout));
}

void paint_background(WindowHost& host, const Rgba& colour) {
  // Alpha 0–255 is written as 0–1 with four decimals, so 128 becomes 0.5020. The longest possible
  // text fits well within 160 bytes.
  char css[160];
  std::snprintf(css, sizeof css, "window, layout { background-color: rgba(%u,%u,%u,%.4f); }",
                unsigned{colour.r}, unsigned{colour.g}, unsigned{colour.b}, colour.a / 255.0);
  // Kept in the host so the provider lives with the window. Painting again replaces it.
  host.background = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(host.background.get(), css, -1, nullptr);
  // Given to both the window and the layout at application priority, so the colour wins over the
  // theme's background.
  for (GtkWidget* widget : {GTK_WIDGET(host.window), GTK_WIDGET(host.layout)}) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(host.background.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

void connect_window_signals(WindowHost& host) {
  GtkWindow* window = host.window;
  // The handlers keep this address. The host is held by a unique_ptr in windows_, so adding other
  // windows to the map does not move it.
  WindowHost* data = &host;
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), data);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), data);
  // Connected after, so that it reads the state on_window_state and the toolkit's handler have
  // just stored.
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(on_window_state_changed), data);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), data);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale), data);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), data);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), data);
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), data);
}

}  // namespace

WindowHost* GtkApp::find_window_host(std::string_view label) { return find_window(label); }

Status GtkApp::build_window_now(const WindowSettings& settings) {
  // The order matters. The layout must exist before the background is painted, since both are
  // styled. The size and place must be set before the built hooks, which read host.placed and may
  // restore a saved state. The hooks must run before the window is revealed.
  if (Status free = label_free_for_window(*this, settings.label); !free) return free;
  auto host = new_window_host(*this, settings);
  apply_window_settings(*host);
  if (auto* owner = settings.owner ? find_window(*settings.owner) : nullptr) {
    make_dialog_of(host->window, owner->window);
  }
  add_layout(*host);
  if (settings.background) paint_background(*host, *settings.background);
  connect_window_signals(*host);
  attach_window_extras(*host);
  place_new_window(*host);
  // emplace cannot collide here, because label_free_for_window has already refused a label in use.
  WindowHost& built = *windows_.emplace(settings.label, std::move(host)).first->second;
  for (const auto& hook : window_built_) hook(built);
  if (settings.visible == Toggle::On) reveal_window(built);
  return {};
}

void GtkApp::reveal_window(WindowHost& host) {
  if (host.settings.takes_focus == Toggle::On) {
    // No activation token is passed when a window first appears.
    present_window(host.window, std::nullopt);
  } else {
    gtk_widget_show(GTK_WIDGET(host.window));
  }
}

Status GtkApp::build_bare_window(const WindowSettings& settings) {
  // The build runs on the loop thread, and its status is returned to the caller.
  return loop_.call([&] { return build_window_now(settings); });
}

Status GtkApp::build_webview_window(const WindowSettings& settings, WebviewDescription webview) {
  return loop_.call([&]() -> Status {
    // Shown only once its web view is in place, so it never appears empty.
    WindowSettings hidden = settings;
    // Built hidden even when asked visible; the asked visibility is put back once the web view
    // exists.
    hidden.visible = Toggle::Off;
    Status built = build_window_now(hidden);
    if (!built) return built;
    webview.label = settings.label;
    auto* host = find_window(settings.label);
    // The web view fills the contents from the origin at the asked inner size.
    auto view = create_webview(*host, std::move(webview), {{0, 0}, settings.inner_size});
    if (!view) {
      // Without its web view the window would show nothing and, undecorated, have no way to
      // be closed.
      gtk_widget_destroy(GTK_WIDGET(host->window));
      return view.error();
    }
    if (settings.takes_focus == Toggle::On) gtk_widget_grab_focus(GTK_WIDGET(view.value()));
    // Restored so that the host's settings say what the caller asked for, not the hidden build.
    host->settings.visible = settings.visible;
    if (settings.visible == Toggle::On) reveal_window(*host);
    return {};
  });
}

// ---- lookups ----

std::optional<std::string> GtkApp::get_window(std::string_view label) {
  return loop_.call([&]() -> std::optional<std::string> {
    // The label itself is the handle, returned only when a window by that name exists.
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

std::vector<std::string> GtkApp::webviews_of_window(std::string_view window) {
  return loop_.call([&] {
    auto* host = find_window(window);
    // A copy of the host's web view labels, or an empty list for an unknown window.
    return host == nullptr ? std::vector<std::string>{} : host->webviews;
  });
}

// ---- queries ----

Result<PhysicalSize> GtkApp::window_inner_size(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<PhysicalSize> {
    int width = 0, height = 0;
    get_contents_size(host.window, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(host.window));
    // Contents size in physical pixels: 800x600 at scale 2 becomes 1600x1200.
    return PhysicalSize{to_u32(width * scale), to_u32(height * scale)};
  });
}

Result<PhysicalPosition> GtkApp::window_inner_position(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<PhysicalPosition> {
    GtkWidget* widget = GTK_WIDGET(host.window);
    // Where the compositor places windows the toolkit cannot read the place, so the query fails
    // rather than reporting a made-up origin.
    if (!display_places_windows(gtk_widget_get_display(widget))) return places_unknown();
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk == nullptr) return not_on_screen(host.label);
    int x = 0, y = 0;
    // The origin includes the transparent margin. With an origin of (80, 30), a margin of 20 and
    // scale 1, the contents are at (100, 50).
    gdk_window_get_origin(gdk, &x, &y);
    const int margin = content_margin(host.window);
    const int scale = gtk_widget_get_scale_factor(widget);
    return PhysicalPosition{(x + margin) * scale, (y + margin) * scale};
  });
}

Result<PhysicalBounds> GtkApp::window_monitor_bounds(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<PhysicalBounds> {
    GtkWidget* widget = GTK_WIDGET(host.window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk == nullptr) return not_on_screen(host.label);
    // The whole monitor's geometry, not its work area, scaled by the window's own factor.
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk);
    if (monitor == nullptr) return make_error("no monitor shows window " + host.label);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gtk_widget_get_scale_factor(widget);
    return PhysicalBounds{{area.x * scale, area.y * scale},
                          {to_u32(area.width * scale), to_u32(area.height * scale)}};
  });
}

Result<PhysicalPosition> GtkApp::window_outer_position(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<PhysicalPosition> {
    // The outer position reported is the contents' position, margin excluded.
    if (!display_places_windows(gtk_widget_get_display(GTK_WIDGET(host.window))))
      return places_unknown();
    int x = 0, y = 0;
    get_contents_position(host.window, &x, &y);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(host.window));
    return PhysicalPosition{x * scale, y * scale};
  });
}

Result<PhysicalSize> GtkApp::window_outer_size(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<PhysicalSize> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(host.window));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(host.window));
    if (gdk != nullptr) {
      GdkRectangle frame{};
      // The frame extents include the window manager's decorations, less the margin. An unrealised
      // window falls back to the contents' size.
      gdk_window_get_frame_extents(gdk, &frame);
      const int margin = content_margin(host.window);
      return PhysicalSize{to_u32((frame.width - 2 * margin) * scale),
                          to_u32((frame.height - 2 * margin) * scale)};
    }
    int width = 0, height = 0;
    get_contents_size(host.window, &width, &height);
    return PhysicalSize{to_u32(width * scale), to_u32(height * scale)};
  });
}

Result<double> GtkApp::window_scale_factor(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(host.window)));
  });
}

Result<bool> GtkApp::window_is_minimized(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<bool> {
    return (host.state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Result<bool> GtkApp::window_is_maximized(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<bool> {
    return (host.state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  });
}

Result<bool> GtkApp::window_is_fullscreen(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<bool> {
    return (host.state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  });
}

Result<bool> GtkApp::window_is_focused(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<bool> {
    return gtk_window_is_active(host.window) != FALSE;
  });
}

Result<bool> GtkApp::window_is_resizable(std::string_view window) {
  return query<WindowHost>(window, [](WindowHost& host) -> Result<bool> {
    return gtk_window_get_resizable(host.window) != FALSE;
  });
}

// ---- changes ----

Status GtkApp::show_window(std::string_view window) {
  return change<WindowHost>(window,
                            [](WindowHost& host) { gtk_widget_show(GTK_WIDGET(host.window)); });
}

Status GtkApp::focus_window(std::string_view window) {
  return change<WindowHost>(window, [this](WindowHost& host) {
    // The offered token is used once and cleared, so a second focus call presents the window
    // without it.
    present_window(host.window, std::exchange(offered_token_, std::nullopt));
  });
}

Status GtkApp::minimize_window(std::string_view window) {
  return change<WindowHost>(window, [](WindowHost& host) { gtk_window_iconify(host.window); });
}

Status GtkApp::unminimize_window(std::string_view window) {
  return change<WindowHost>(window, [](WindowHost& host) { gtk_window_deiconify(host.window); });
}

Status GtkApp::maximize_window(std::string_view window) {
  return change<WindowHost>(window, [](WindowHost& host) { gtk_window_maximize(host.window); });
}

Status GtkApp::unmaximize_window(std::string_view window) {
  return change<WindowHost>(window, [](WindowHost& host) { gtk_window_unmaximize(host.window); });
}

Status GtkApp::close_window(std::string_view window) {
  // Closing is never prevented: listeners hear of the request, then the window goes.
  return change<WindowHost>(window, [this](WindowHost& host) {
    const std::string label = host.label;
    emit_window_event(host, {WindowEventKind::CloseRequested, {}, {}, 1.0, Toggle::Off});
    // A CloseRequested listener may already have closed the window, so it is looked up again by
    // label before anything else is done.
    if (auto* still = find_window(label)) {
      keep_reusable_webviews(*still);
      // Destruction runs on_destroy, which sends Destroyed and forgets the window.
      gtk_widget_destroy(GTK_WIDGET(still->window));
    }
  });
}

Status GtkApp::set_window_fullscreen(std::string_view window, Toggle fullscreen) {
  return change<WindowHost>(window, [fullscreen](WindowHost& host) {
    if (fullscreen == Toggle::On) {
      gtk_window_fullscreen(host.window);
    } else {
      gtk_window_unfullscreen(host.window);
    }
  });
}

Status GtkApp::set_window_enabled(std::string_view window, Toggle enabled) {
  return change<WindowHost>(window, [enabled](WindowHost& host) {
    // An insensitive window and everything inside it take no input.
    gtk_widget_set_sensitive(GTK_WIDGET(host.window), enabled == Toggle::On);
  });
}

Status GtkApp::set_window_title(std::string_view window, std::string title) {
  return change<WindowHost>(window, [title = std::move(title)](WindowHost& host) {
    gtk_window_set_title(host.window, title.c_str());
  });
}

Status GtkApp::set_window_resizable(std::string_view window, Toggle resizable) {
  return change<WindowHost>(window, [resizable](WindowHost& host) {
    gtk_window_set_resizable(host.window, resizable == Toggle::On);
  });
}

Status GtkApp::add_window_event_listener(std::string_view window, WindowEventListener listener) {
  // Posted to the loop without waiting, so it returns success even for an unknown label. If no
  // window has that label when the task runs, the listener is dropped.
  EventLoop::post([this, label = std::string(window), listener = std::move(listener)] {
    if (auto* host = find_window(label)) host->listeners.push_back(listener);
  });
  return {};
}

}  // namespace kelvaro::framework::gtk
