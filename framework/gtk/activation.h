// Bringing a window forward with the token its launcher gave: the activation token on Wayland, the
// startup id on X11. Desktops that keep windows from stealing the focus raise a window only with
// one; without it they mark the window as wanting attention instead.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/gtk/display_kind.h"

namespace kelvaro::framework::gtk {

// What the environment of this launch carried.
struct LaunchTokens {
  std::optional<std::string> activation_token;  // XDG_ACTIVATION_TOKEN
  std::optional<std::string> startup_id;        // DESKTOP_STARTUP_ID
  friend bool operator==(const LaunchTokens&, const LaunchTokens&) = default;
};

// Reads both, before the toolkit starts: it takes DESKTOP_STARTUP_ID out of the environment
// itself. XDG_ACTIVATION_TOKEN is taken out here, so no program started from this one inherits a
// token that belongs to this launch. Tokens that are not usable are left out.
LaunchTokens take_launch_tokens();

// The token this launch raises a window of that display with: on Wayland the activation token
// (or the startup id, which older launchers set alone); on X11 the startup id.
std::optional<std::string> token_for_display(DisplayKind display, const LaunchTokens& tokens);

// The launcher's event time that a startup id carries at its end ("..._TIME<n>"), or none.
std::optional<std::uint32_t> startup_id_time(std::string_view startup_id);

// Shows the window, restores it and gives it the focus, with the token when there is one, else
// with the time of the user's last input.
void present_window(GtkWindow* window, const std::optional<std::string>& token);

}  // namespace kelvaro::framework::gtk
