/*
 * Sorts a GDK display into Wayland, X11 or other by testing it against those two backends where
 * they are compiled in. The few behaviours that differ are derived from that kind: window
 * placement, rewriting sway's maximised state as tiled, the user-time stamp and the activation
 * token.
 */
#include "framework/gtk/display_kind.h"

#include <cstdlib>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace kelvaro::framework::gtk {

// A backend left out of the build is never tested, so its displays come out as Other.
DisplayKind display_kind(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) return DisplayKind::Wayland;
#endif
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) return DisplayKind::X11;
#endif
  return DisplayKind::Other;
}

bool display_places_windows(GdkDisplay* display) {
  return display != nullptr && display_kind(display) == DisplayKind::X11;
}

namespace {

bool maximized_means_tiled(GdkDisplay* display) {
  const char* sway = std::getenv("SWAYSOCK");
  return display != nullptr && display_kind(display) != DisplayKind::X11 && sway != nullptr &&
         sway[0] != '\0';
}

}  // namespace

GdkWindowState desktop_state(GdkDisplay* display, GdkWindowState state) {
  // For example, MAXIMIZED|FOCUSED under sway becomes TILED|FOCUSED, and every other bit is kept.
  // A state without MAXIMIZED comes back unchanged.
  if ((state & GDK_WINDOW_STATE_MAXIMIZED) == 0 || !maximized_means_tiled(display)) return state;
  return static_cast<GdkWindowState>((state & ~GDK_WINDOW_STATE_MAXIMIZED) |
                                     GDK_WINDOW_STATE_TILED);
}

GdkWindowState desktop_state(GdkWindow* window) {
  if (window == nullptr) return GdkWindowState(0);
  return desktop_state(gdk_window_get_display(window), gdk_window_get_state(window));
}

guint32 last_user_time(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (display_kind(display) == DisplayKind::X11) return gdk_x11_display_get_user_time(display);
#endif
  (void)display;
  return GDK_CURRENT_TIME;
}

void set_wayland_activation_token(GdkDisplay* display, const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
  if (display_kind(display) == DisplayKind::Wayland) {
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
  }
#endif
  (void)display;
  (void)token;
}

}  // namespace kelvaro::framework::gtk
