// The window-state facility on GTK: restores a window from the file before it is first shown,
// follows its configure and state events, and writes the file a moment after it changes (on a
// worker, so the loop never waits for the disk) and once more, on the loop, when the run ends.
#include "framework/window_state.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/gtk/atomic_file.h"
#include "framework/gtk/folders.h"
#include "framework/gtk/gtk_app.h"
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
    write_file_atomically(path_, text).ignore();  // the next change or the end of the run retries
    written_ = generation;
  }

 private:
  std::string path_;
  std::mutex mutex_;
  std::uint64_t written_ = 0;
};

class WindowStateFacility;

struct Tracker {
  WindowStateFacility* owner = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  SavedWindow state;
  bool closing = false;  // from the close request on, the window's look is no longer its state
};

std::vector<ScreenRect> monitor_areas(GdkDisplay* display) {
  std::vector<ScreenRect> areas;
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  }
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
  bool tracked(std::string_view label) const { return !settings_.filter || settings_.filter(label); }
  bool keeps(WindowStateKind kind) const { return has_kind(settings_.kinds, kind); }

  void window_built(WindowHost& host) {
    if (!tracked(host.label)) return;
    restore(host);
    auto tracker = std::make_unique<Tracker>();
    tracker->owner = this;
    tracker->label = host.label;
    tracker->window = host.window;
    if (auto it = saved_.find(host.label); it != saved_.end()) tracker->state = it->second;
    connect(*tracker);
    trackers_[host.label] = std::move(tracker);
  }

  void restore(WindowHost& host) {
    auto it = saved_.find(host.label);
    if (it == saved_.end()) return;
    const SavedWindow& saved = it->second;
    GtkWindow* window = host.window;
    if (keeps(WindowStateKind::Decorations)) gtk_window_set_decorated(window, saved.decorated);
    if (keeps(WindowStateKind::Size)) gtk_window_resize(window, saved.width, saved.height);
    if (keeps(WindowStateKind::Position)) restore_position(window, saved);
    if (keeps(WindowStateKind::Maximized) && saved.maximized) gtk_window_maximize(window);
    if (keeps(WindowStateKind::Fullscreen) && saved.fullscreen) gtk_window_fullscreen(window);
    if (keeps(WindowStateKind::Visible) && saved.visible) gtk_widget_show(GTK_WIDGET(window));
  }

  void restore_position(GtkWindow* window, const SavedWindow& saved) {
    int width = saved.width, height = saved.height;
    if (!keeps(WindowStateKind::Size)) gtk_window_get_size(window, &width, &height);
    const auto monitors = monitor_areas(gtk_widget_get_display(GTK_WIDGET(window)));
    if (placement_of({saved.x, saved.y, width, height}, monitors) == Placement::Reachable) {
      gtk_window_move(window, saved.x, saved.y);
    } else {
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
  }

  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Tracker*>(data)->owner->changed();
    return FALSE;
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
    static_cast<Tracker*>(data)->owner->changed();
    return FALSE;
  }

  // Before the window's own handlers, which end the configure event's emission.
  static void connect(Tracker& tracker) {
    g_signal_connect(tracker.window, "configure-event", G_CALLBACK(on_configure), &tracker);
    g_signal_connect(tracker.window, "window-state-event", G_CALLBACK(on_state), &tracker);
  }

  // Reads the window's present state into its tracker and the saved set.
  void capture(Tracker& tracker) {
    GtkWidget* widget = GTK_WIDGET(tracker.window);
    if (tracker.closing || !gtk_widget_get_realized(widget)) return;
    SavedWindow& state = tracker.state;
    const GdkWindowState flags = gdk_window_get_state(gtk_widget_get_window(widget));
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.visible = gtk_widget_get_visible(widget) != FALSE;
    state.decorated = gtk_window_get_decorated(tracker.window) != FALSE;
    const bool normal = !state.maximized && !state.fullscreen &&
                        (flags & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_TILED)) == 0;
    if (normal && gtk_widget_get_mapped(widget)) {
      gtk_window_get_size(tracker.window, &state.width, &state.height);
      gtk_window_get_position(tracker.window, &state.x, &state.y);
    }
    // A window never mapped in its normal state has no size of its own yet: keep none.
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
    writer_pool_.submit([writer, generation = ++generation_, text = serialise_window_states(saved_)] {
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
