// The keys and clicks a browser gives its pages, as tables: which chord, mouse button or link
// click asks for which action in a page web view, and which keys the find bar takes.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <span>

namespace kelvaro::framework::gtk {

enum class BrowserAction : std::uint8_t {
  Reload,
  ReloadBypassingCache,
  Back,
  Forward,
  Print,
  Find,
  FindNext,
  FindPrevious,
};

// The modifiers that tell chords apart; Caps Lock, Num Lock and the layout's own levels do not.
struct Modifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

// A key press: the key as typed first, then the same key on each keyboard layout in order. A
// letter chord is read on the first of them that gives a Latin letter, so Ctrl+R still reloads
// while a layout without Latin letters (Persian) is active.
struct Chord {
  std::span<const guint> keyvals;
  Modifiers modifiers;
};

// Back and forward follow the title bar's right-to-left arrows: Alt+Right goes back.
std::optional<BrowserAction> browser_key(Chord chord);

// When a key acts: after the page has had it and left it alone, as in a browser, so a page may
// keep Ctrl+F or F5 for itself; or before the page sees it, for back and forward, since the
// engine keeps Alt with an arrow for itself and never hands it back.
enum class KeyTurn : std::uint8_t { BeforePage, AfterPage };
KeyTurn key_turn(BrowserAction action);

// The mouse's back (8) and forward (9) buttons.
std::optional<BrowserAction> browser_button(guint button);

// A click on a link that asks for a new window: the middle button, or the primary one with Ctrl
// or Shift held.
bool asks_for_new_window(guint button, Modifiers modifiers);

// Ctrl+V and Shift+Insert: the user pastes from the clipboard.
bool is_paste(Chord chord);

enum class FindBarAction : std::uint8_t { Next, Previous, Close };

// Enter and F3 find the next match, with Shift the previous one; Esc closes the bar.
std::optional<FindBarAction> find_bar_key(guint keyval, Modifiers modifiers);

}  // namespace kelvaro::framework::gtk
