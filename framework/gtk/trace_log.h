// Dropped failures into GLib's structured log, at debug level under the application's own log
// domain: silent unless G_MESSAGES_DEBUG names the domain (or is "all").
#pragma once

#include <string>

namespace kelvaro::framework::gtk {

void log_dropped_failures(std::string domain);

}  // namespace kelvaro::framework::gtk
