#include "framework/gtk/display_kind.h"

#include <gdk/gdkx.h>

namespace kelvaro::framework::gtk {

bool display_places_windows(GdkDisplay* display) {
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

}  // namespace kelvaro::framework::gtk
