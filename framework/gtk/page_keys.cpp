#include "framework/gtk/page_keys.h"

#include "framework/gtk/find_bar.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/key_layouts.h"
#include "framework/trace.h"

namespace kelvaro::framework::gtk {

namespace {

// ---- keys and buttons ----

gboolean act_on_key(GtkWidget* widget, const GdkEventKey& event, KeyTurn turn) {
  const auto action = browser_key(read_key(event).chord());
  if (!action || key_turn(*action) != turn) return FALSE;
  perform_browser_action(WEBKIT_WEB_VIEW(widget), *action);
  return TRUE;
}

gboolean on_key_before_page(GtkWidget* widget, GdkEventKey* event, gpointer) {
  return act_on_key(widget, *event, KeyTurn::BeforePage);
}

// A key the page took for itself (its own Ctrl+F, say) never reaches here, as in a browser: the
// engine hands back to the web view only the keys the page left alone.
gboolean on_key_left_by_page(GtkWidget* widget, GdkEventKey* event, gpointer) {
  return act_on_key(widget, *event, KeyTurn::AfterPage);
}

gboolean on_side_button(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  const auto action = browser_button(event->button);
  if (!action) return FALSE;
  perform_browser_action(WEBKIT_WEB_VIEW(widget), *action);
  return TRUE;
}

// ---- printing ----

void release_operation(WebKitPrintOperation* operation, gpointer) { adopt(operation); }

void print_failed(WebKitPrintOperation*, GError* error, gpointer) {
  trace_dropped("printing the page", error != nullptr ? error->message : "");
}

void print_page(WebKitWebView* view) {
  auto operation = adopt(webkit_print_operation_new(view));
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const auto response = webkit_print_operation_run_dialog(
      operation.get(), GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
  if (response != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) return;
  // Printing goes on after the dialog; the operation lives until it has finished.
  g_signal_connect(operation.get(), "failed", G_CALLBACK(print_failed), nullptr);
  g_signal_connect(operation.release(), "finished", G_CALLBACK(release_operation), nullptr);
}

// ---- the keyboard on the page ----

// The window's keyboard goes to the page whenever nothing else of the window holds it: at start,
// and when the window takes input again after a dialog of its own has closed. The title bar
// never takes it (it is made unable to), so after a click there the page keeps it.
void give_page_the_keyboard(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  if (gtk_window_get_focus(window) != nullptr || gtk_widget_in_destruction(GTK_WIDGET(window)) ||
      gtk_widget_in_destruction(widget) || !gtk_widget_is_sensitive(widget)) {
    return;
  }
  gtk_widget_grab_focus(widget);
}

void on_window_focus_changed(GtkWindow* window, GtkWidget*, gpointer view) {
  give_page_the_keyboard(window, WEBKIT_WEB_VIEW(view));
}

void on_window_takes_input(GObject* window, GParamSpec*, gpointer view) {
  give_page_the_keyboard(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view));
}

void keep_keyboard_on_page(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(toplevel)) return;
  GtkWindow* window = GTK_WINDOW(toplevel);
  // Before the window is first shown, so the toolkit does not pick a first widget of its own.
  if (gtk_window_get_focus(window) == nullptr) gtk_window_set_focus(window, GTK_WIDGET(view));
  g_signal_connect_object(window, "set-focus", G_CALLBACK(on_window_focus_changed), view,
                          G_CONNECT_AFTER);
  g_signal_connect_object(window, "notify::is-active", G_CALLBACK(on_window_takes_input), view,
                          G_CONNECT_DEFAULT);
  g_signal_connect_object(window, "notify::sensitive", G_CALLBACK(on_window_takes_input), view,
                          G_CONNECT_DEFAULT);
}

}  // namespace

void attach_page_keys(WebviewHost& host) {
  WebKitWebView* view = host.view;
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_before_page), nullptr);
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key_left_by_page), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_side_button), nullptr);
  keep_keyboard_on_page(view);
}

bool opens_in_new_window(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) ==
             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_is_user_gesture(action) &&
         asks_for_new_window(webkit_navigation_action_get_mouse_button(action),
                             modifiers_of(webkit_navigation_action_get_modifiers(action)));
}

void perform_browser_action(WebKitWebView* view, BrowserAction action) {
  switch (action) {
    case BrowserAction::Reload: webkit_web_view_reload(view); break;
    case BrowserAction::ReloadBypassingCache: webkit_web_view_reload_bypass_cache(view); break;
    case BrowserAction::Back:
      if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
      break;
    case BrowserAction::Forward:
      if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
      break;
    case BrowserAction::Print: print_page(view); break;
    case BrowserAction::Find: FindBar::of(view).open(); break;
    case BrowserAction::FindNext: FindBar::of(view).step(FindBar::Step::Next); break;
    case BrowserAction::FindPrevious: FindBar::of(view).step(FindBar::Step::Previous); break;
  }
}

}  // namespace kelvaro::framework::gtk
