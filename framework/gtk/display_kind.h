// What kind of display a window is on, and the few things that differ between them. The only
// file that includes the X11 and Wayland headers of the toolkit: the X11 ones define macros
// (Status, None, Bool) that collide with ordinary names.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <string>

namespace kelvaro::framework::gtk {

enum class DisplayKind : std::uint8_t { Wayland, X11, Other };

DisplayKind display_kind(GdkDisplay* display);

// X11 tells a client where its windows are and lets it place them; Wayland does neither.
bool display_places_windows(GdkDisplay* display);

// The window's state as the desktop means it. sway has no maximised state: it tiles windows, and
// tells a client that cannot hear "tiled" (the toolkit binds the first version of the Wayland
// shell) that it is maximised instead. sway names itself to the programs it starts by the path
// of its control socket, SWAYSOCK.
GdkWindowState desktop_state(GdkDisplay* display, GdkWindowState state);
GdkWindowState desktop_state(GdkWindow* window);

// The time of the last key or button press an X11 display delivered to this program; the current
// time on other displays, which do not tell.
guint32 last_user_time(GdkDisplay* display);

// On Wayland, the token the display spends on the next request for the focus; nothing elsewhere.
void set_wayland_activation_token(GdkDisplay* display, const std::string& token);

}  // namespace kelvaro::framework::gtk
