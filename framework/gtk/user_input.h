// Where the user's last click or key press went in a web view: its top-level document or one of
// its frames. The engine's navigation requests carry the user's gesture but say nothing of the
// frame they come from; together the two tell a request the user made in the top-level document.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/webview.h"

namespace kelvaro::framework::gtk {

struct WebviewHost;

enum class LastInput : std::uint8_t { None, TopDocument, Frame };

// Watches the user's presses in every document of the web view, from a script world of the
// framework's own that the pages can neither see nor reach. Each press is reported before the
// navigation it may cause, over the same connection, so the host knows it when asked.
void track_user_input(WebviewHost& host);

NavigationTrigger trigger_of(const WebviewHost& host, WebKitNavigationAction* action);

}  // namespace kelvaro::framework::gtk
