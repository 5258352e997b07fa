/*
 * Turns Ctrl with plus, minus or zero, and Ctrl with the wheel, into zoom changes on a web view.
 * attach_zoom_input connects the key and scroll handlers only when the view's description turns
 * zoom on. Before connecting them, it hangs a WheelSteps on the view under kWheelKey, freed with
 * the view, so smooth-scroll fractions add up per view. Both handlers first pass through
 * only_control and then move the zoom one ladder step at a time through step_zoom; zero goes
 * straight to kZoomReset.
 */
#include "framework/gtk/zoom_input.h"

#include <optional>

#include "framework/gtk/key_layouts.h"
#include "framework/gtk/webview_host.h"
#include "framework/gtk/zoom_steps.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kWheelKey = "kelvaro-zoom-wheel";

enum class ZoomKey : std::uint8_t { In, Out, Reset };

// Shifted and unshifted forms of each key map alike, so Ctrl with = or with plus zooms in, and so
// do the keypad keys.
std::optional<ZoomKey> zoom_key_of(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add: return ZoomKey::In;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract: return ZoomKey::Out;
    case GDK_KEY_0:
    case GDK_KEY_KP_0: return ZoomKey::Reset;
    default: return std::nullopt;
  }
}

// The key as typed, or as it sits on each layout in turn: with a Persian layout active the same
// keys still zoom.
std::optional<ZoomKey> zoom_key(const GdkEventKey& event) {
  // The first keyval that names a zoom key decides.
  for (guint keyval : read_key(event).keyvals) {
    if (auto key = zoom_key_of(keyval)) return key;
  }
  return std::nullopt;
}

// Negative steps zoom in and positive ones zoom out, the sign the wheel uses with up negative;
// each step moves one rung of the ladder.
void step_zoom(WebKitWebView* view, int steps) {
  double level = webkit_web_view_get_zoom_level(view);
  for (; steps < 0; ++steps) level = zoom_in(level);
  for (; steps > 0; --steps) level = zoom_out(level);
  webkit_web_view_set_zoom_level(view, level);
}

bool only_control(guint state) {
  // Only modifiers in the default accelerator mask count, so lock keys do not block zooming; Shift
  // is allowed because plus needs it on many layouts, while Alt or Super pass the event on.
  const guint mods = state & gtk_accelerator_get_default_mod_mask();
  return (mods & GDK_CONTROL_MASK) != 0 && (mods & (GDK_MOD1_MASK | GDK_SUPER_MASK)) == 0;
}

gboolean on_zoom_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  if (!only_control(event->state)) return FALSE;
  const auto key = zoom_key(*event);
  if (!key) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  switch (*key) {
    case ZoomKey::In: step_zoom(view, -1); break;
    case ZoomKey::Out: step_zoom(view, 1); break;
    case ZoomKey::Reset: webkit_web_view_set_zoom_level(view, kZoomReset); break;
  }
  // Returning TRUE ends the event's handling, so the key is not also passed on to the page.
  return TRUE;
}

gboolean on_zoom_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
  if (!only_control(event->state)) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto* wheel = static_cast<WheelSteps*>(g_object_get_data(G_OBJECT(view), kWheelKey));
  switch (event->direction) {
    case GDK_SCROLL_UP: step_zoom(view, -1); break;
    case GDK_SCROLL_DOWN: step_zoom(view, 1); break;
    case GDK_SCROLL_SMOOTH:
      // Touchpad fractions add up in the view's WheelSteps: deltas of 0.4, 0.4, 0.4 give 0, 0,
      // then 1 step. Without a WheelSteps, smooth scrolling is swallowed and nothing changes.
      if (wheel != nullptr) step_zoom(view, wheel->add(event->delta_y));
      break;
    default: break;
  }
  return TRUE;  // a Ctrl turn of the wheel never scrolls the page
}

void delete_wheel(gpointer data) { delete static_cast<WheelSteps*>(data); }

}  // namespace

void attach_zoom_input(WebviewHost& host) {
  if (host.description.zoom != Toggle::On) return;
  WebKitWebView* view = host.view;
  g_object_set_data_full(G_OBJECT(view), kWheelKey, new WheelSteps, delete_wheel);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_zoom_key), nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_zoom_scroll), nullptr);
}

}  // namespace kelvaro::framework::gtk
