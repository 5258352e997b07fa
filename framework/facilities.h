// The system opener and the desktop notification facility. Their operations are on App
// (open_with_system, notification_builder, show_notification); these facilities make them work.
#pragma once

#include <memory>

#include "framework/app.h"

namespace kelvaro::framework {

// Hands addresses to the user's default application for them.
std::unique_ptr<Plugin> system_opener();

// Desktop notifications through the desktop's notification service; connects on first use.
std::unique_ptr<Plugin> desktop_notifications();

}  // namespace kelvaro::framework
