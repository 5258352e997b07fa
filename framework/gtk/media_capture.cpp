/*
 * Turns on the engine's media stream, media source and WebRTC settings for a page web view, and
 * adds mock capture devices only when the toggle is On.
 */
#include "framework/gtk/media_capture.h"

namespace kelvaro::framework::gtk {

void enable_media_capture(WebKitSettings* settings, Toggle stand_in_devices) {
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  if (stand_in_devices == Toggle::On)
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

}  // namespace kelvaro::framework::gtk
