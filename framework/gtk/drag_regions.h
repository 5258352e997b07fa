// Drag regions of local pages: a left press on an element marked with the drag-region attribute
// moves the window with the pointer, a double press toggles maximised. Both go through the bridge
// and the gate like any command, so a window not granted the toggle never maximises this way.
#pragma once

#include <string>

namespace kelvaro::framework::gtk {

// Injected into the top-level document after the bridge; it does nothing outside the local
// origin.
std::string drag_region_script();

}  // namespace kelvaro::framework::gtk
