// What a browser gives its pages and a page web view lacks: reload, back and forward by keys and
// by the mouse's side buttons, print, find in the page, links opened in a new window by a middle,
// Ctrl or Shift click, and the keyboard kept on the page while its window has it.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/gtk/browser_keys.h"

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Called once for a page web view, when it is in its window.
void attach_page_keys(WebviewHost& host);

// Whether a navigation is the user's click on a link that asks for a new window. The page then
// stays where it is, and the web view's new-window hook decides where the link opens.
bool opens_in_new_window(WebKitNavigationAction* action);

void perform_browser_action(WebKitWebView* view, BrowserAction action);

}  // namespace kelvaro::framework::gtk
