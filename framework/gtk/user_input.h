// What the user does in a web view, and how a page's navigation or new-window request stands to
// it. The engine's gesture flag belongs to the whole page and its navigation requests say nothing
// of the frame they come from, so a script world of the framework's own, in every document and
// out of the pages' reach, tells each trusted press, click and key, and the address a click or
// Enter on a link or a form chose. Each report is sent before the navigation it may cause, over
// the same connection, so the host knows it when the request comes.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/gtk/user_actions.h"
#include "framework/webview.h"

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Starts watching the user's input in every document of the web view.
void track_user_input(WebviewHost& host);

// The request of a navigation action, with how it stands to the user's latest action. A new
// window is also told to come from the top-level document when its request carries that
// document's origin as its referrer (a frame of another site cannot send that one).
enum class RequestedFor : std::uint8_t { Navigation, NewWindow };
NavigationRequest request_of(const WebviewHost& host, WebKitNavigationAction* action,
                             RequestedFor purpose);

// Uses up the user action a request came with, for one launch or one question: true only once.
bool spend_user_action(WebviewHost& host, std::uint64_t action);

}  // namespace kelvaro::framework::gtk
