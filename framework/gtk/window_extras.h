// What a window shows of itself on the desktop: the badge over its icon, the urgency hint, its
// shape, and the resize ring of an undecorated window. The state lives on the GtkWindow itself
// and goes with it.
#pragma once

namespace kelvaro::framework::gtk {

struct WindowHost;

// Called once while the window is built, before it is shown.
void attach_window_extras(WindowHost& host);

}  // namespace kelvaro::framework::gtk
