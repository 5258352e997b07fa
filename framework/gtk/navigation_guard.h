// Where a web view may go whatever its pages ask: a light local page (a title bar, a dialog)
// shows its own page and nothing else, and a page web view goes to a local page only when the
// program sends it there, back and forth in its history, or from a local page of its own.
// Everything else is for the web view's hooks.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace kelvaro::framework::gtk {

struct WebviewHost;

enum class Guard : std::uint8_t { Admit, Refuse, AskHooks };

Guard guard_navigation(WebviewHost& host, WebKitNavigationAction* action);

// Loads an address in the web view on the program's own behalf.
void load_for_program(WebviewHost& host, const std::string& url);

}  // namespace kelvaro::framework::gtk
