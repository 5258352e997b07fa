/*
 * Reads a key press as its typed keyval plus the keyval the same hardware key gives on each
 * keyboard layout the keymap knows. The modifier flags are taken from the event state.
 */
#include "framework/gtk/key_layouts.h"

#include <algorithm>
#include <memory>

#include "framework/gtk/gobject_ptr.h"

namespace kelvaro::framework::gtk {

namespace {

int layouts_of(GdkKeymap* keymap, guint16 keycode) {
  GdkKeymapKey* entries = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, keycode, &entries, nullptr, &count)) return 0;
  const std::unique_ptr<GdkKeymapKey, GFree> owned(entries);
  int layouts = 0;
  // The layout count is one past the highest group any entry for the keycode uses; a keycode
  // without entries gives 0, so read_key adds nothing to the typed keyval.
  for (gint i = 0; i < count; ++i) layouts = std::max(layouts, entries[i].group + 1);
  return layouts;
}

}  // namespace

Modifiers modifiers_of(guint state) {
  return {(state & GDK_CONTROL_MASK) != 0, (state & GDK_SHIFT_MASK) != 0,
          (state & GDK_MOD1_MASK) != 0, (state & (GDK_SUPER_MASK | GDK_HYPER_MASK)) != 0};
}

KeyReadings read_key(const GdkEventKey& event) {
  KeyReadings readings{{event.keyval}, modifiers_of(event.state)};
  GdkDisplay* display = event.window != nullptr ? gdk_window_get_display(event.window)
                                                : gdk_display_get_default();
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  const auto state = static_cast<GdkModifierType>(event.state);
  for (int layout = 0; layout < layouts_of(keymap, event.hardware_keycode); ++layout) {
    guint keyval = 0;
    // A layout where translation fails is skipped, so keyvals may hold fewer entries than one per
    // layout.
    if (gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, state, layout, &keyval,
                                            nullptr, nullptr, nullptr)) {
      readings.keyvals.push_back(keyval);
    }
  }
  return readings;
}

}  // namespace kelvaro::framework::gtk
