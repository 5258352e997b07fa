// The web views' browsing data: kept on disk for the user, so cookies (and with them a
// sign-in) survive a restart.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "framework/gtk/gobject_ptr.h"

namespace kelvaro::framework::gtk {

// Data in $XDG_DATA_HOME/<identifier>/browsing, cache in $XDG_CACHE_HOME/<identifier>, cookies
// in an SQLite file beside the data. Without an identifier or a home folder: kept in memory.
GObjectPtr<WebKitWebsiteDataManager> browsing_data_manager(std::string_view identifier);

}  // namespace kelvaro::framework::gtk
