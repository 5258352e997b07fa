// A key press read the way the program's chords need it: as typed and on every keyboard layout,
// with the modifiers that tell chords apart.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "framework/gtk/browser_keys.h"

namespace kelvaro::framework::gtk {

struct KeyReadings {
  std::vector<guint> keyvals;  // as typed first, then the same key on each layout in order
  Modifiers modifiers;

  Chord chord() const { return {keyvals, modifiers}; }
};

KeyReadings read_key(const GdkEventKey& event);

Modifiers modifiers_of(guint state);

}  // namespace kelvaro::framework::gtk
