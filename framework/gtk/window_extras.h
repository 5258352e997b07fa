// What a window shows of itself on the desktop: the badge over its icon, the urgency hint, its
// shape, and the resize ring of an undecorated window. The state lives on the GtkWindow itself
// and goes with it.
#pragma once

#include <gtk/gtk.h>

namespace kelvaro::framework::gtk {

struct WindowHost;

// Called once while the window is built, before it is shown.
void attach_window_extras(WindowHost& host);

// Logical pixels between the window's edge and its contents on each side: the transparent
// margin an undecorated window's shadow is drawn in while the desktop composites, else 0.
int content_margin(GtkWindow* window);

// The window as the user sees it, less that margin, in logical pixels: its size, and where its
// top-left corner lies on the screen (where the display tells).
void get_contents_size(GtkWindow* window, int* width, int* height);
void get_contents_position(GtkWindow* window, int* x, int* y);

}  // namespace kelvaro::framework::gtk
