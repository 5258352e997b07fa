#include "framework/gtk/display_kind.h"

#include <gdk/gdkx.h>

#include <cstdlib>

namespace kelvaro::framework::gtk {

bool display_places_windows(GdkDisplay* display) {
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

namespace {

bool maximized_means_tiled(GdkDisplay* display) {
  const char* sway = std::getenv("SWAYSOCK");
  return display != nullptr && !GDK_IS_X11_DISPLAY(display) && sway != nullptr && sway[0] != '\0';
}

}  // namespace

GdkWindowState desktop_state(GdkDisplay* display, GdkWindowState state) {
  if ((state & GDK_WINDOW_STATE_MAXIMIZED) == 0 || !maximized_means_tiled(display)) return state;
  return static_cast<GdkWindowState>((state & ~GDK_WINDOW_STATE_MAXIMIZED) | GDK_WINDOW_STATE_TILED);
}

GdkWindowState desktop_state(GdkWindow* window) {
  if (window == nullptr) return GdkWindowState(0);
  return desktop_state(gdk_window_get_display(window), gdk_window_get_state(window));
}

}  // namespace kelvaro::framework::gtk
