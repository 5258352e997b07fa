// One place that turns the engine's load errors into the offline classes.
#pragma once

#include <glib.h>

#include "framework/webview.h"

namespace kelvaro::framework::gtk {

OfflineClass classify_load_error(GQuark domain, int code);

}  // namespace kelvaro::framework::gtk
