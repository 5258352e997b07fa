// The window-state facility on GTK: restores a window from the file before it is first shown,
// fitted into the work area of a monitor there is now, follows its configure and state events,
// and writes the file a moment after it changes (on a worker, so the loop never waits for the
// disk) and once more, on the loop, when the run ends. Sizes and places are those of the window
// as the user sees it, without the transparent margin a composited frame adds.
#include "framework/window_state.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/atomic_file.h"
#include "framework/gtk/display_kind.h"
#include "framework/gtk/folders.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/monitors.h"
#include "framework/gtk/placement.h"
#include "framework/gtk/window_extras.h"
#include "framework/gtk/window_state_file.h"
#include "framework/small_file.h"

namespace kelvaro::framework::gtk {

namespace {

// Changes within this time are written together.
constexpr guint kSaveDelayMs = 400;
// A state file larger than this is not one of ours.
constexpr std::size_t kFileLimit = 1 << 20;

// Writes in the order they were asked for: one that an earlier call already overtook is dropped.
class OrderedWriter {
 public:
  explicit OrderedWriter(std::string path) : path_(std::move(path)) {}
  void write(std::uint64_t generation, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (generation <= written_) return;
    // The next change or the end of the run tries again.
    write_file_atomically(path_, text).ignore("saving the window state");
    written_ = generation;
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::uint64_t written_ = 0;
};

class WindowStateFacility;

constexpr GdkWindowState kNotNormal = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
    GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_RIGHT_TILED |
    GDK_WINDOW_STATE_BOTTOM_TILED | GDK_WINDOW_STATE_LEFT_TILED);
// Changes this close together belong to one move of the window manager's: no user resizes and
// then maximises within it.
constexpr gint64 kBurst = 150 * G_TIME_SPAN_MILLISECOND;
constexpr GdkWindowState kFilling = static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED |
                                                                GDK_WINDOW_STATE_FULLSCREEN);

struct Tracker {
  WindowStateFacility* owner = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  // The size and place of the window's normal state, recorded as they change, with the flags
  // read when the save is due.
  SavedWindow state;
  // A window manager that maximises or goes fullscreen may move and size the window before it
  // says so: what it did in the moment before comes back out of the normal state. `settled` is
  // the normal state as it was before the latest burst of changes.
  SavedWindow settled;
  gint64 last_record = 0;  // when the latest change was recorded (monotonic microseconds)
  std::optional<GdkRectangle> last_seen;  // the window's own place and size in its last event
  bool closing = false;  // from the close request on, the window's look is no longer its state
};

std::vector<ScreenRect> monitor_geometries(GdkDisplay* display) {
  std::vector<ScreenRect> areas;
  for (const Monitor& monitor : monitors_of(display)) areas.push_back(monitor.geometry);
  return areas;
}

class WindowStateFacility final : public Plugin {
 public:
  explicit WindowStateFacility(WindowStateSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "window state"; }

  Status setup(App& app) override {
    app_ = dynamic_cast<GtkApp*>(&app);
    if (app_ == nullptr) return make_error("needs the GTK application");
    auto folder = user_folder(UserFolder::Config, app_->identifier());
    if (!folder) return folder.error();
    // What a run killed in the middle of a save left behind goes first.
    remove_stale_temporaries(folder.value(), {settings_.file_name});
    const std::string path = folder.value() + "/" + settings_.file_name;
    writer_ = std::make_shared<OrderedWriter>(path);
    // Missing, unreadable or corrupt: no saved windows; the next save replaces the file.
    if (auto text = read_small_file(path, kFileLimit)) saved_ = parse_window_states(*text);
    app_->on_window_built([this](WindowHost& host) { window_built(host); });
    return {};
  }

  void on_run_event(App&, const RunEvent& event) override {
    if (event.kind == RunEventKind::Window) {
      window_event(event.window, event.window_event.kind);
    } else if (event.kind == RunEventKind::Exit) {
      // The process ends right after this event: write now, on this thread.
      for (auto& [label, tracker] : trackers_) capture(*tracker);
      writer_->write(++generation_, serialise_window_states(saved_));
    }
  }

  // The window's look is read when the save is due, so a burst of events costs one reading.
  void changed() { schedule_save(); }

 private:
  bool tracked(std::string_view label) const {
    return !settings_.filter || settings_.filter(label);
  }
  bool keeps(WindowStateKind kind) const { return has_kind(settings_.kinds, kind); }

  void window_built(WindowHost& host) {
    if (!tracked(host.label)) return;
    restore(host);
    auto tracker = std::make_unique<Tracker>();
    tracker->owner = this;
    tracker->label = host.label;
    tracker->window = host.window;
    // Until the window shows itself, its normal state is the one it is built with: a window
    // maximised before it was ever seen in it still has a size to come back to.
    if (auto it = saved_.find(host.label); it != saved_.end()) tracker->state = it->second;
    SavedWindow& state = tracker->state;
    state.width = host.placed.width;
    state.height = host.placed.height;
    // Where the compositor places windows, a place saved by an X11 session is kept for the next.
    const bool had_place = saved_.contains(host.label) &&
                           !display_places_windows(gtk_widget_get_display(GTK_WIDGET(host.window)));
    if (!had_place) {
      state.x = host.placed.x;
      state.y = host.placed.y;
    }
    tracker->settled = state;
    connect(*tracker);
    trackers_[host.label] = std::move(tracker);
  }

  void restore(WindowHost& host) {
    auto it = saved_.find(host.label);
    if (it == saved_.end()) return;
    const SavedWindow& saved = it->second;
    GtkWindow* window = host.window;
    if (keeps(WindowStateKind::Decorations)) gtk_window_set_decorated(window, saved.decorated);
    restore_size_and_place(host, saved);
    if (keeps(WindowStateKind::Maximized) && saved.maximized) gtk_window_maximize(window);
    if (keeps(WindowStateKind::Fullscreen) && saved.fullscreen) gtk_window_fullscreen(window);
    if (keeps(WindowStateKind::Visible) && saved.visible) gtk_widget_show(GTK_WIDGET(window));
  }

  // The saved size, held inside the work area of the monitor the saved place is on (or the one
  // new windows open on, when that place can no longer be reached) and no smaller than the
  // window's minimum; the place moved into that work area. Where the display does not let
  // windows be placed, the compositor chooses the place.
  void restore_size_and_place(WindowHost& host, const SavedWindow& saved) {
    GtkWindow* window = host.window;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    ScreenSize size{host.placed.width, host.placed.height};
    if (keeps(WindowStateKind::Size)) size = {saved.width, saved.height};
    const ScreenRect at{saved.x, saved.y, size.width, size.height};
    const bool placeable = display_places_windows(display) && keeps(WindowStateKind::Position);
    const bool reachable = placeable &&
                           placement_of(at, monitor_geometries(display)) == Placement::Reachable;
    const std::optional<Monitor> monitor = reachable ? monitor_showing(display, at)
                                                     : primary_monitor(display);
    if (monitor) size = fit_size(size, monitor->work_area, minimum_of(host.settings));
    const int margin = content_margin(window);
    gtk_window_resize(window, size.width + 2 * margin, size.height + 2 * margin);
    host.placed.width = size.width;
    host.placed.height = size.height;
    if (!placeable || !monitor) return;
    const ScreenRect place = reachable ? move_inside({saved.x, saved.y, size.width, size.height},
                                                     monitor->work_area)
                                       : centre_in(size, monitor->work_area);
    gtk_window_move(window, place.x - margin, place.y - margin);
    host.placed.x = place.x;
    host.placed.y = place.y;
  }

  static ScreenSize minimum_of(const WindowSettings& settings) {
    if (!settings.min_inner_size) return {1, 1};
    return {static_cast<std::int32_t>(settings.min_inner_size->width),
            static_cast<std::int32_t>(settings.min_inner_size->height)};
  }

  // Where the window itself lies on the screen now, in logical pixels.
  static GdkRectangle window_now(GdkWindow* gdk) {
    GdkRectangle now{};
    gdk_window_get_origin(gdk, &now.x, &now.y);
    now.width = gdk_window_get_width(gdk);
    now.height = gdk_window_get_height(gdk);
    return now;
  }

  // The size and place the window had when `seen`, if it was on the screen in its normal state.
  // The size is the event's own. The place is that of the window manager's frame, which only a
  // fresh reading tells; it is read only when the window itself moved, since a window manager
  // about to maximise may already have moved the frame while it still reports the old size.
  static void record_size_and_place(Tracker& tracker, const GdkRectangle& seen) {
    GtkWidget* widget = GTK_WIDGET(tracker.window);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (gdk == nullptr || !gtk_widget_get_mapped(widget)) return;
    if ((desktop_state(gdk) & kNotNormal) != 0) return;
    const gint64 now = g_get_monotonic_time();
    if (now - tracker.last_record > kBurst) tracker.settled = tracker.state;
    tracker.last_record = now;
    const bool moved = !tracker.last_seen || tracker.last_seen->x != seen.x ||
                       tracker.last_seen->y != seen.y;
    tracker.last_seen = seen;
    const int margin = content_margin(tracker.window);
    tracker.state.width = std::max(0, seen.width - 2 * margin);
    tracker.state.height = std::max(0, seen.height - 2 * margin);
    if (moved && display_places_windows(gtk_widget_get_display(widget))) {
      get_contents_position(tracker.window, &tracker.state.x, &tracker.state.y);
    }
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto& tracker = *static_cast<Tracker*>(data);
    if (!tracker.closing)
      record_size_and_place(tracker, {event->x, event->y, event->width, event->height});
    tracker.owner->changed();
    return FALSE;
  }

  // Shown, or back to its normal state: the window is read afresh.
  static void record_now(Tracker& tracker) {
    if (tracker.closing) return;
    tracker.last_seen.reset();
    record_size_and_place(tracker, window_now(gtk_widget_get_window(GTK_WIDGET(tracker.window))));
  }

  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto& tracker = *static_cast<Tracker*>(data);
    record_now(tracker);
    tracker.owner->changed();
    return FALSE;
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto& tracker = *static_cast<Tracker*>(data);
    if ((event->changed_mask & kNotNormal) == 0) return FALSE;
    if ((event->new_window_state & kNotNormal) == 0) {
      // The window manager may have sized it back before it said so.
      record_now(tracker);
    } else if ((event->new_window_state & kFilling) != 0 &&
               g_get_monotonic_time() - tracker.last_record < kBurst) {
      // What came just before was the window manager taking the window to this state.
      tracker.state.x = tracker.settled.x;
      tracker.state.y = tracker.settled.y;
      tracker.state.width = tracker.settled.width;
      tracker.state.height = tracker.settled.height;
    }
    tracker.owner->changed();
    return FALSE;
  }

  // Before the window's own handlers, which end the configure event's emission.
  static void connect(Tracker& tracker) {
    g_signal_connect(tracker.window, "configure-event", G_CALLBACK(on_configure), &tracker);
    g_signal_connect(tracker.window, "window-state-event", G_CALLBACK(on_state), &tracker);
    g_signal_connect_after(tracker.window, "map-event", G_CALLBACK(on_map), &tracker);
  }

  // The window's flags into its tracker, and its state into the saved set.
  void capture(Tracker& tracker) {
    GtkWidget* widget = GTK_WIDGET(tracker.window);
    if (tracker.closing || !gtk_widget_get_realized(widget)) return;
    SavedWindow& state = tracker.state;
    const GdkWindowState flags = desktop_state(gtk_widget_get_window(widget));
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.visible = gtk_widget_get_visible(widget) != FALSE;
    state.decorated = gtk_window_get_decorated(tracker.window) != FALSE;
    if (state.width > 0 && state.height > 0) saved_[tracker.label] = state;
  }

  void window_event(const std::string& label, WindowEventKind kind) {
    auto it = trackers_.find(label);
    if (it == trackers_.end()) return;
    Tracker& tracker = *it->second;
    if (kind == WindowEventKind::CloseRequested) {
      capture(tracker);
      tracker.closing = true;
    } else if (kind == WindowEventKind::Destroyed) {
      g_signal_handlers_disconnect_by_data(tracker.window, &tracker);
      trackers_.erase(it);
      save_soon();
    }
  }

  void schedule_save() {
    if (timer_ != 0) return;
    timer_ = g_timeout_add(kSaveDelayMs, &WindowStateFacility::on_timer, this);
  }

  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<WindowStateFacility*>(data);
    self->timer_ = 0;
    for (auto& [label, tracker] : self->trackers_) self->capture(*tracker);
    self->save_soon();
    return G_SOURCE_REMOVE;
  }

  void save_soon() {
    auto writer = writer_;
    writer_pool_.submit(
        [writer, generation = ++generation_, text = serialise_window_states(saved_)] {
          writer->write(generation, text);
        });
  }

  WindowStateSettings settings_;
  GtkApp* app_ = nullptr;
  SavedWindows saved_;
  std::map<std::string, std::unique_ptr<Tracker>, std::less<>> trackers_;
  std::shared_ptr<OrderedWriter> writer_;
  WorkerPool writer_pool_{1};
  std::uint64_t generation_ = 0;
  guint timer_ = 0;
};

}  // namespace

}  // namespace kelvaro::framework::gtk

namespace kelvaro::framework {

std::unique_ptr<Plugin> window_state(WindowStateSettings settings) {
  return std::make_unique<gtk::WindowStateFacility>(std::move(settings));
}

}  // namespace kelvaro::framework
