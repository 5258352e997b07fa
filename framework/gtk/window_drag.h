// Moving a window by a drag region of its page: the page asks once the left button is down, and
// the move starts from that press.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Keeps the web view's last left press, which a move the page asks for starts from.
void remember_presses(WebKitWebView* view);

// Starts moving the window with the pointer where it is now, for the left press in the web view
// that asked for it.
void begin_window_move(WebviewHost& host, GtkWindow* window);

}  // namespace kelvaro::framework::gtk
