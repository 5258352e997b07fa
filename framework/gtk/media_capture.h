// Media capture for page web views: the camera, the microphone and WebRTC.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/webview.h"

namespace kelvaro::framework::gtk {

// Lets the page capture the camera and microphone and use WebRTC; with stand-in devices when the
// description asks for them.
void enable_media_capture(WebKitSettings* settings, Toggle stand_in_devices);

}  // namespace kelvaro::framework::gtk
