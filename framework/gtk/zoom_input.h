// Zoom by Ctrl with the keys (plus, minus, zero, on any keyboard layout) or with the wheel, for
// web views whose description asks for it.
#pragma once

namespace kelvaro::framework::gtk {

struct WebviewHost;

void attach_zoom_input(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
