/*
 * Maps keys, mouse buttons and link clicks to browser and find-bar actions as plain functions of
 * their input. browser_key first tries the key as typed against the function and navigation keys;
 * only with Control held does it then look for a Latin letter among all the layout readings and
 * match it against the Ctrl letter chords. `only` requires an exact set of modifiers with Super
 * released, so an extra modifier makes a chord match nothing.
 */
#include "framework/gtk/browser_keys.h"

namespace kelvaro::framework::gtk {

namespace {

// Exact match: Ctrl+Alt+F5 matches neither Reload nor the bypass, and any chord with Super held
// fails.
bool only(const Modifiers& held, bool control, bool shift, bool alt) {
  return held.control == control && held.shift == shift && held.alt == alt && !held.super;
}

// The first Latin letter among the key's readings, in lower case.
std::optional<char> latin_letter(std::span<const guint> keyvals) {
  for (guint keyval : keyvals) {
    // GDK's keyvals for ASCII letters are their ASCII codes, so the cast gives the char; upper
    // case is folded to lower.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<char>(keyval);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
      return static_cast<char>(keyval - GDK_KEY_A + GDK_KEY_a);
  }
  return std::nullopt;
}

// Keys that mean the same on every layout: only the key as typed counts.
std::optional<BrowserAction> function_key(guint keyval, const Modifiers& held) {
  switch (keyval) {
    case GDK_KEY_F5:
      if (only(held, false, false, false)) return BrowserAction::Reload;
      // Shift+F5 and Ctrl+F5 bypass the cache; Ctrl+Shift+F5 matches nothing.
      if (only(held, false, true, false) || only(held, true, false, false)) {
        return BrowserAction::ReloadBypassingCache;
      }
      return std::nullopt;
    case GDK_KEY_F3:
      if (only(held, false, false, false)) return BrowserAction::FindNext;
      if (only(held, false, true, false)) return BrowserAction::FindPrevious;
      return std::nullopt;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      // Right goes back, as the header's right-to-left arrows describe.
      return only(held, false, false, true) ? std::optional(BrowserAction::Back) : std::nullopt;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return only(held, false, false, true) ? std::optional(BrowserAction::Forward) : std::nullopt;
    // These dedicated keys act whatever modifiers are held, since they are not checked with
    // `only`.
    case GDK_KEY_Back: return BrowserAction::Back;
    case GDK_KEY_Forward: return BrowserAction::Forward;
    case GDK_KEY_Reload:
    case GDK_KEY_Refresh: return BrowserAction::Reload;
    default: return std::nullopt;
  }
}

std::optional<BrowserAction> control_letter(char letter, const Modifiers& held) {
  // Ctrl alone; Ctrl+Shift is accepted only for 'r', so Ctrl+Shift+P does nothing.
  const bool control = only(held, true, false, false);
  switch (letter) {
    case 'r':
      if (control) return BrowserAction::Reload;
      if (only(held, true, true, false)) return BrowserAction::ReloadBypassingCache;
      return std::nullopt;
    case 'p': return control ? std::optional(BrowserAction::Print) : std::nullopt;
    case 'f': return control ? std::optional(BrowserAction::Find) : std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<BrowserAction> browser_key(Chord chord) {
  if (chord.keyvals.empty()) return std::nullopt;
  // Function keys are read only from the key as typed, so another layout's reading of the same key
  // never turns it into F5.
  if (auto action = function_key(chord.keyvals.front(), chord.modifiers)) return action;
  if (!chord.modifiers.control) return std::nullopt;
  const auto letter = latin_letter(chord.keyvals);
  return letter ? control_letter(*letter, chord.modifiers) : std::nullopt;
}

KeyTurn key_turn(BrowserAction action) {
  // Every action except back and forward waits for the page.
  return action == BrowserAction::Back || action == BrowserAction::Forward ? KeyTurn::BeforePage
                                                                           : KeyTurn::AfterPage;
}

std::optional<BrowserAction> browser_button(guint button) {
  switch (button) {
    case 8: return BrowserAction::Back;
    case 9: return BrowserAction::Forward;
    default: return std::nullopt;
  }
}

bool asks_for_new_window(guint button, Modifiers modifiers) {
  if (button == GDK_BUTTON_MIDDLE) return true;
  // Other modifiers are not checked here: Ctrl+Alt with the primary button still asks for a new
  // window.
  return button == GDK_BUTTON_PRIMARY && (modifiers.control || modifiers.shift);
}

bool is_paste(Chord chord) {
  if (chord.keyvals.empty()) return false;
  const guint typed = chord.keyvals.front();
  // Shift+Insert must be exact; Ctrl+V is found through the layout readings, so it also pastes on
  // a non-Latin layout, and Ctrl+Shift+V is not a paste.
  if ((typed == GDK_KEY_Insert || typed == GDK_KEY_KP_Insert) &&
      only(chord.modifiers, false, true, false)) {
    return true;
  }
  return only(chord.modifiers, true, false, false) && latin_letter(chord.keyvals) == 'v';
}

std::optional<FindBarAction> find_bar_key(guint keyval, Modifiers modifiers) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_F3:
      // Enter, keypad Enter, ISO Enter and F3 share one rule; with any other modifier set they are
      // left alone.
      if (only(modifiers, false, false, false)) return FindBarAction::Next;
      if (only(modifiers, false, true, false)) return FindBarAction::Previous;
      return std::nullopt;
    case GDK_KEY_Escape:
      return only(modifiers, false, false, false) ? std::optional(FindBarAction::Close)
                                                  : std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace kelvaro::framework::gtk
