#include "framework/gtk/window_drag.h"

#include "framework/gtk/webview_host.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kPressKey = "kelvaro-last-press";

struct Press {
  guint button = GDK_BUTTON_PRIMARY;
  guint32 time = GDK_CURRENT_TIME;
  int x_root = 0, y_root = 0;
  bool seen = false;  // a left press has come
};

Press* press_of(WebKitWebView* view) {
  return view == nullptr ? nullptr
                         : static_cast<Press*>(g_object_get_data(G_OBJECT(view), kPressKey));
}

void delete_press(gpointer data) { delete static_cast<Press*>(data); }

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    if (auto* press = press_of(WEBKIT_WEB_VIEW(widget))) {
      *press = Press{event->button, event->time, static_cast<int>(event->x_root),
                     static_cast<int>(event->y_root), true};
    }
  }
  return FALSE;  // the page gets the press as always
}

}  // namespace

void remember_presses(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kPressKey, new Press, delete_press);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
}

void begin_window_move(WebviewHost& host, GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  GdkModifierType buttons{};
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window)));
  gdk_window_get_device_position(root, pointer, &x, &y, &buttons);
  const Press* last = press_of(host.view);
  Press press = last != nullptr && last->seen ? *last : Press{};
  // While the press that asked for the move is still held, the window keeps to the pointer where
  // it was pressed; otherwise (a press long gone) it starts from where the pointer is.
  if (!press.seen || (buttons & GDK_BUTTON1_MASK) == 0) {
    press.x_root = x;
    press.y_root = y;
  }
  gtk_window_begin_move_drag(window, static_cast<gint>(press.button), press.x_root, press.y_root,
                             press.time);
}

}  // namespace kelvaro::framework::gtk
