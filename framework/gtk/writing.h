// Writing in the page web views: the engine's spell checker on for Persian and English with the
// system's dictionaries (its suggestions head the context menu of a misspelt word), and the
// engine's context-menu items labelled in Persian.
#pragma once

#include <webkit2/webkit2.h>

namespace kelvaro::framework::gtk {

struct WebviewHost;

// The languages are checked with whichever of their dictionaries the system has; one it lacks is
// skipped by the engine.
void enable_spell_checking(WebKitWebContext* context);

// The web view's context menus, from now on, carry Persian labels.
void label_context_menus_in_persian(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
