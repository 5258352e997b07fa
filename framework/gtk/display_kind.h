// What kind of display a window is on, for the few things that differ between them. Kept apart
// because the X11 headers define macros (Status, None, Bool) that collide with ordinary names.
#pragma once

#include <gdk/gdk.h>

namespace kelvaro::framework::gtk {

// X11 tells a client where its windows are and lets it place them; Wayland does neither.
bool display_places_windows(GdkDisplay* display);

// The window's state as the desktop means it. sway has no maximised state: it tiles windows, and
// tells a client that cannot hear "tiled" (the toolkit binds the first version of the Wayland
// shell) that it is maximised instead. sway names itself to the programs it starts by the path
// of its control socket, SWAYSOCK.
GdkWindowState desktop_state(GdkDisplay* display, GdkWindowState state);
GdkWindowState desktop_state(GdkWindow* window);

}  // namespace kelvaro::framework::gtk
