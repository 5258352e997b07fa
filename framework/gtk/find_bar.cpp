/*
 * A find bar for each web view. FindBar::of makes one on first use and stores it in the view's
 * object data, so it is deleted with the view. The bar is an event box placed in the view's parent
 * GtkLayout. Typing searches, while the buttons and keys step or close. The engine's find
 * controller answers through found-text and failed-to-find-text, and the bar matches those answers
 * in order against the queue of what it asked. position_ holds the match position that the count
 * label shows.
 */
#include "framework/gtk/find_bar.h"

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/key_layouts.h"
#include "framework/gtk/page_keys.h"

namespace kelvaro::framework::gtk {

namespace {

// The key of the object data that holds the bar on its web view.
constexpr const char* kBarKey = "kelvaro-find-bar";
// A script world of the framework's own, where the page's scripts cannot reach.
constexpr const char* kFindWorld = "kelvaro-framework-find";
// Matches ignore case and wrap from the end of the page back to its start.
constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE |
                                 WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr int kInset = 12;  // from the page's left edge

constexpr const char* kStyle = R"CSS(
.kelvaro-find-bar { background-color: #ffffff; border: 1px solid rgba(4, 37, 76, 0.3); border-top-width: 0; }
.kelvaro-find-bar box { padding: 4px 6px; }
.kelvaro-find-bar entry { min-height: 24px; }
.kelvaro-find-bar label { color: #3c4a5c; padding: 0 6px; }
.kelvaro-find-bar button { min-height: 24px; padding: 0 8px; }
)CSS";

// Texts of the bar.
constexpr const char* kPlaceholder = "جستجو در صفحه";
constexpr const char* kPrevious = "قبلی";
constexpr const char* kPreviousTip = "مورد قبلی (Shift+Enter)";
constexpr const char* kNext = "بعدی";
constexpr const char* kNextTip = "مورد بعدی (Enter)";
constexpr const char* kClose = "×";
constexpr const char* kCloseTip = "بستن (Esc)";

void delete_bar(gpointer bar) { delete static_cast<FindBar*>(bar); }

// Only the latest screen is remembered, so a bar returning to an earlier screen adds the provider
// there again.
void style_once(GdkScreen* screen) {
  static GdkScreen* styled = nullptr;
  if (screen == nullptr || screen == styled) return;
  styled = screen;
  auto provider = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void right_to_left(GtkWidget* widget, gpointer = nullptr) {
  gtk_widget_set_direction(widget, GTK_TEXT_DIR_RTL);
  // gtk_container_forall also reaches internal children, so every part of the bar reads right to
  // left.
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), right_to_left, nullptr);
}

// A button that leaves the keyboard in the field.
GtkWidget* bar_button(const char* label, const char* tip, GCallback clicked, FindBar* bar) {
  GtkWidget* button = gtk_button_new_with_label(label);
  gtk_widget_set_tooltip_text(button, tip);
  gtk_widget_set_can_focus(button, FALSE);
  g_signal_connect(button, "clicked", clicked, bar);
  return button;
}

// Null until of has made the bar for this view.
FindBar* bar_of(WebKitWebView* view) {
  return static_cast<FindBar*>(g_object_get_data(G_OBJECT(view), kBarKey));
}

// The view is the handler data; connected with g_signal_connect_object, the handler is removed
// with the view.
void on_found(WebKitFindController*, guint count, gpointer view) {
  if (auto* bar = bar_of(WEBKIT_WEB_VIEW(view))) bar->found(count);
}

void on_not_found(WebKitFindController*, gpointer view) {
  // A failed search counts as zero matches.
  if (auto* bar = bar_of(WEBKIT_WEB_VIEW(view))) bar->found(0);
}

}  // namespace

FindBar& FindBar::of(WebKitWebView* view) {
  if (auto* bar = bar_of(view)) return *bar;
  auto* bar = new FindBar(view);
  // The view owns the bar: delete_bar runs when the view is finalised or its data is replaced.
  g_object_set_data_full(G_OBJECT(view), kBarKey, bar, delete_bar);
  return *bar;
}

FindBar::FindBar(WebKitWebView* view) : view_(view) {
  WebKitFindController* finder = webkit_web_view_get_find_controller(view);
  g_signal_connect_object(finder, "found-text", G_CALLBACK(on_found), view, G_CONNECT_DEFAULT);
  g_signal_connect_object(finder, "failed-to-find-text", G_CALLBACK(on_not_found), view,
                          G_CONNECT_DEFAULT);
  build();
}

// The bar goes with its web view; most often the window has taken both already.
FindBar::~FindBar() {
  // frame_ is a weak pointer, so it is null when the widget was already destroyed, as with its
  // window.
  if (frame_ == nullptr) return;
  g_object_remove_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
  gtk_widget_destroy(frame_);
}

// The bar lies over the page in the page's own layout, in a window of its own so that it is drawn
// above the web view.
void FindBar::build() {
  GtkWidget* layout = gtk_widget_get_parent(GTK_WIDGET(view_));
  // Without a GtkLayout parent nothing is built; frame_ stays null and every method checking it
  // returns early.
  if (!GTK_IS_LAYOUT(layout)) return;
  style_once(gtk_widget_get_screen(layout));

  frame_ = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(frame_), TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(frame_), "kelvaro-find-bar");
  g_object_add_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  field_ = GTK_ENTRY(gtk_entry_new());
  gtk_entry_set_placeholder_text(field_, kPlaceholder);
  gtk_entry_set_width_chars(field_, 18);
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(field_)), kPlaceholder);
  g_signal_connect(field_, "changed", G_CALLBACK(on_changed), this);
  g_signal_connect(field_, "key-press-event", G_CALLBACK(on_key), this);
  count_ = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_width_chars(count_, 9);

  gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(field_), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(count_), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row),
                     bar_button(kPrevious, kPreviousTip, G_CALLBACK(on_previous), this), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), bar_button(kNext, kNextTip, G_CALLBACK(on_next), this), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), bar_button(kClose, kCloseTip, G_CALLBACK(on_close), this), FALSE,
                     FALSE, 0);
  gtk_container_add(GTK_CONTAINER(frame_), row);
  right_to_left(frame_);
  gtk_widget_show_all(row);
  // Because of no_show_all, a show_all on the window does not reveal the hidden bar; only open
  // shows it.
  gtk_widget_set_no_show_all(frame_, TRUE);

  gtk_layout_put(GTK_LAYOUT(layout), frame_, 0, 0);
  // The bar is placed again whenever the view is allocated anew.
  g_signal_connect(view_, "size-allocate", G_CALLBACK(on_view_allocated), this);
}

void FindBar::place() {
  if (frame_ == nullptr) return;
  GtkWidget* layout = gtk_widget_get_parent(GTK_WIDGET(view_));
  if (!GTK_IS_LAYOUT(layout) || gtk_widget_get_parent(frame_) != layout) return;
  int x = 0, y = 0, bar_x = 0, bar_y = 0;
  gtk_container_child_get(GTK_CONTAINER(layout), GTK_WIDGET(view_), "x", &x, "y", &y, nullptr);
  gtk_container_child_get(GTK_CONTAINER(layout), frame_, "x", &bar_x, "y", &bar_y, nullptr);
  // Example: a view at (0, 40) puts the bar at (12, 40); it is moved only when its position
  // differs.
  if (bar_x != x + kInset || bar_y != y) gtk_layout_move(GTK_LAYOUT(layout), frame_, x + kInset, y);
}

void FindBar::open() {
  if (frame_ == nullptr) return;
  // Read before showing, so the search below runs only when the bar was hidden.
  const bool was_open = gtk_widget_get_visible(frame_);
  place();
  gtk_widget_show(frame_);
  // Raising the bar's own GdkWindow keeps it drawn above the web view.
  if (GdkWindow* window = gtk_widget_get_window(frame_)) gdk_window_raise(window);
  gtk_widget_grab_focus(GTK_WIDGET(field_));
  gtk_editable_select_region(GTK_EDITABLE(field_), 0, -1);
  // Opened again on a text: its matches are marked anew, from the first.
  if (!was_open && gtk_entry_get_text_length(field_) > 0) search();
}

void FindBar::step(Step step) {
  if (frame_ == nullptr) return;
  // A step while the bar is closed only opens it.
  if (!gtk_widget_get_visible(frame_)) {
    open();
    return;
  }
  if (searched_.empty()) return;
  // A field text that differs from the last one searched starts a new search instead of a step.
  if (searched_ != gtk_entry_get_text(field_)) {
    search();
    return;
  }
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
  if (step == Step::Next) {
    // Each request queues what it asked, so found can tell the engine's answers apart.
    asked_.push_back(Asked::Next);
    webkit_find_controller_search_next(finder);
  } else {
    asked_.push_back(Asked::Previous);
    webkit_find_controller_search_previous(finder);
  }
}

void FindBar::close() {
  if (frame_ == nullptr || !gtk_widget_get_visible(frame_)) return;
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
  // Clearing searched_ and the position empties the count label.
  searched_.clear();
  position_.clear();
  show_count();
  gtk_widget_hide(frame_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// A new text is looked for from the top of the page: the page's selection, where the engine
// would otherwise start, is let go first, so the first match found is the first in the page.
void FindBar::search() {
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
  searched_ = gtk_entry_get_text(field_);
  position_.clear();
  if (searched_.empty()) {
    // An empty field ends the engine's search and asks for nothing, so asked_ gets no entry.
    webkit_find_controller_search_finish(finder);
    show_count();
    return;
  }
  static constexpr const char kLetGo[] = "getSelection().removeAllRanges()";
  // This runs in the framework's own world with no callback; its result is not awaited.
  webkit_web_view_evaluate_javascript(view_, kLetGo, -1, kFindWorld, nullptr, nullptr, nullptr,
                                      nullptr);
  asked_.push_back(Asked::Search);
  // kMostMatchesCounted bounds how many matches the engine counts.
  webkit_find_controller_search(finder, searched_.c_str(), kFindOptions, kMostMatchesCounted);
}

// The engine answers every search and step in turn, also those overtaken by a newer search.
void FindBar::found(unsigned count) {
  // An answer that arrives when nothing was asked is ignored.
  if (asked_.empty()) return;
  const Asked asked = asked_.front();
  asked_.pop_front();
  // A step that finds nothing resets the position just as a search with zero matches does.
  if (asked == Asked::Search || count == 0) {
    position_.searched(count);
  } else if (asked == Asked::Next) {
    position_.stepped_next();
  } else {
    position_.stepped_previous();
  }
  show_count();
}

void FindBar::show_count() {
  if (count_ == nullptr || frame_ == nullptr) return;
  // The label is empty when nothing is searched.
  gtk_label_set_text(count_, searched_.empty() ? "" : match_count_text(position_).c_str());
}

bool FindBar::key(const GdkEventKey& event) {
  const KeyReadings readings = read_key(event);
  // A handled key returns true, which on_key turns into TRUE, so the entry does not also take the
  // key.
  if (const auto action = find_bar_key(event.keyval, readings.modifiers)) {
    switch (*action) {
      case FindBarAction::Next: step(Step::Next); break;
      case FindBarAction::Previous: step(Step::Previous); break;
      case FindBarAction::Close: close(); break;
    }
    return true;
  }
  // The page's keys work from the bar too: F5 reloads, Ctrl+F selects the field again.
  if (const auto action = browser_key(readings.chord())) {
    perform_browser_action(view_, *action);
    return true;
  }
  return false;
}

void FindBar::on_changed(GtkEditable*, gpointer bar) { static_cast<FindBar*>(bar)->search(); }

gboolean FindBar::on_key(GtkWidget*, GdkEventKey* event, gpointer bar) {
  return static_cast<FindBar*>(bar)->key(*event) ? TRUE : FALSE;
}

void FindBar::on_previous(GtkButton*, gpointer bar) {
  static_cast<FindBar*>(bar)->step(Step::Previous);
}
void FindBar::on_next(GtkButton*, gpointer bar) { static_cast<FindBar*>(bar)->step(Step::Next); }
void FindBar::on_close(GtkButton*, gpointer bar) { static_cast<FindBar*>(bar)->close(); }

// Only a visible bar is moved; a hidden one is placed when it is opened.
void FindBar::on_view_allocated(GtkWidget*, GdkRectangle*, gpointer bar) {
  auto* self = static_cast<FindBar*>(bar);
  if (self->frame_ != nullptr && gtk_widget_get_visible(self->frame_)) self->place();
}

}  // namespace kelvaro::framework::gtk
