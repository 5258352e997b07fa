// The local origin on the engine: the scheme handler that serves the application's assets.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/assets.h"

namespace kelvaro::framework::gtk {

// Registers the scheme as secure and CORS-enabled, so local pages may fetch web addresses, and
// as display-isolated, so pages of any other scheme cannot reach a local address at all.
void register_local_origin(WebKitWebContext* context, const LocalContent& content);

}  // namespace kelvaro::framework::gtk
