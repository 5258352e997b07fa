// The find bar of a page web view: a small right-to-left Persian bar at the page's top left
// corner with a field, the count of matches («۳ از ۱۲»), previous, next and close, on the
// engine's find controller. Enter and F3 find the next match, with Shift the previous one; Esc
// closes the bar and gives the keyboard back to the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <string>

#include "framework/gtk/find_count.h"

namespace kelvaro::framework::gtk {

class FindBar {
 public:
  enum class Step : std::uint8_t { Next, Previous };

  // The web view's bar, made hidden on first use; it lives as long as the web view.
  static FindBar& of(WebKitWebView* view);

  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Shows the bar with the keyboard in its field and the field's text selected.
  void open();
  // The next or previous match of the field's text; opens the bar first when it is closed.
  void step(Step step);
  // Hides the bar, takes the marks off the page and gives the keyboard back to the page.
  void close();

  // The engine's answers (loop thread).
  void found(unsigned count);

 private:
  enum class Asked : std::uint8_t { Search, Next, Previous };

  void build();
  void place();
  void search();
  void show_count();
  bool key(const GdkEventKey& event);

  static void on_changed(GtkEditable*, gpointer bar);
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer bar);
  static void on_previous(GtkButton*, gpointer bar);
  static void on_next(GtkButton*, gpointer bar);
  static void on_close(GtkButton*, gpointer bar);
  static void on_view_allocated(GtkWidget*, GdkRectangle*, gpointer bar);

  WebKitWebView* view_;
  GtkWidget* frame_ = nullptr;  // in the page's layout; a weak pointer, gone with the window
  GtkEntry* field_ = nullptr;
  GtkLabel* count_ = nullptr;
  FindPosition position_;
  std::deque<Asked> asked_;  // what the engine has yet to answer, in the order it answers
  std::string searched_;     // the text of the search the position belongs to
};

}  // namespace kelvaro::framework::gtk
