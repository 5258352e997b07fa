// The prompt that asks the user, over the web view's window, about a permission the application
// leaves to them.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/webview.h"

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Asks whether the current site may have what it asks for, and answers the request with the
// choice. A site's notifications are asked about once a run.
void ask_permission(WebviewHost& host, WebKitPermissionRequest* request, PermissionKind kind);

}  // namespace kelvaro::framework::gtk
