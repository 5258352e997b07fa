// What kind of display a window is on, for the few things that differ between them. Kept apart
// because the X11 headers define macros (Status, None, Bool) that collide with ordinary names.
#pragma once

#include <gdk/gdk.h>

namespace kelvaro::framework::gtk {

// X11 tells a client where its windows are and lets it place them; Wayland does neither.
bool display_places_windows(GdkDisplay* display);

}  // namespace kelvaro::framework::gtk
