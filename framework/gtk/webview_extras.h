// What the framework adds to its web views: zoom by Ctrl with the wheel or the keys, the press
// that a drag region turns into a window move, media capture for pages, and the prompt that asks
// the user about a permission the application leaves to them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "framework/webview.h"

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Called once when the web view exists and its description is in place.
void attach_webview_extras(WebviewHost& host);

// Page web views may capture the camera and microphone and use WebRTC.
void enable_media_capture(WebKitSettings* settings);

// Starts moving the window with the pointer where it is now, for the left press in the web view
// that asked for it.
void begin_window_move(WebviewHost& host, GtkWindow* window);

// Asks the user, over the web view's window, whether the current site may have what it asks
// for, and answers the request with the choice. A site's notifications are asked about once a run.
void ask_permission(WebviewHost& host, WebKitPermissionRequest* request, PermissionKind kind);

// The origin of the web view's committed document ("scheme://host[:port]"), empty before one.
std::string site_of(const WebviewHost& host);

}  // namespace kelvaro::framework::gtk
