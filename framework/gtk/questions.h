// A question of the framework's own over a window: Persian, right to left, modal to the window,
// with a refusing and an accepting button. Enter and Escape refuse; only a deliberate choice of
// the accepting button accepts. Its answer comes as the dialog's response (GTK_RESPONSE_ACCEPT).
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace kelvaro::framework::gtk {

struct QuestionWords {
  std::string_view title;
  std::string_view text;
  std::string_view refuse;
  std::string_view accept;
};

// The dialog, not yet shown; it goes with its window.
GtkWidget* new_question(GtkWindow* owner, const QuestionWords& words);

// Makes the dialog modal to its parent window alone: the parent gets a window group of its own
// (the toolkit confines a modal window's hold on input to its group), so the program's other
// windows stay usable.
void make_modal_to(GtkWindow* dialog, GtkWindow* parent);

// Lays the widget and everything in it out right to left.
void set_right_to_left(GtkWidget* widget, gpointer = nullptr);

}  // namespace kelvaro::framework::gtk
