/*
 * Builds the framework's own question dialogs: new_question creates a message dialog, ties it to
 * its owner with make_modal_to, adds the two buttons and then lays the whole widget tree out right
 * to left.
 */
#include "framework/gtk/questions.h"

#include <string>

#include "framework/gtk/gobject_ptr.h"

namespace kelvaro::framework::gtk {

namespace {

// An address has no spaces to break at: its lines break anywhere rather than widen the dialog.
void break_long_words(GtkWidget* widget, gpointer = nullptr) {
  // gtk_container_forall also reaches a container's internal children, so every label inside the
  // message area is found.
  if (GTK_IS_LABEL(widget)) gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), break_long_words, nullptr);
}

}  // namespace

void make_modal_to(GtkWindow* dialog, GtkWindow* parent) {
  // A parent that is already in a group keeps that group, and the dialog joins it rather than a
  // new one.
  if (!gtk_window_has_group(parent)) {
    auto group = adopt(gtk_window_group_new());
    gtk_window_group_add_window(group.get(), parent);
  }
  gtk_window_group_add_window(gtk_window_get_group(parent), dialog);
  gtk_window_set_transient_for(dialog, parent);
  gtk_window_set_destroy_with_parent(dialog, TRUE);
  gtk_window_set_modal(dialog, TRUE);
}

void set_right_to_left(GtkWidget* widget, gpointer) {
  gtk_widget_set_direction(widget, GTK_TEXT_DIR_RTL);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), set_right_to_left, nullptr);
}

GtkWidget* new_question(GtkWindow* owner, const QuestionWords& words) {
  const std::string text(words.text);
  // The text goes through "%s", so a percent sign in it is shown rather than read as a format; the
  // std::string copies give GTK the terminating NUL that the views may lack.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", text.c_str());
  make_modal_to(GTK_WINDOW(dialog), owner);
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(words.title).c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(words.refuse).c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(words.accept).c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  break_long_words(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
  // Called last, once the buttons and the message area exist, so all of them are turned right to
  // left.
  set_right_to_left(dialog);
  return dialog;
}

}  // namespace kelvaro::framework::gtk
