#include "framework/gtk/activation.h"

#include <cstdlib>

#include "framework/gtk/instance_channel.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kActivationTokenVariable = "XDG_ACTIVATION_TOKEN";
constexpr const char* kStartupIdVariable = "DESKTOP_STARTUP_ID";
constexpr std::string_view kTimeMark = "_TIME";

std::optional<std::string> usable_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !usable_activation_token(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

LaunchTokens take_launch_tokens() {
  LaunchTokens tokens{usable_variable(kActivationTokenVariable),
                      usable_variable(kStartupIdVariable)};
  ::unsetenv(kActivationTokenVariable);
  return tokens;
}

std::optional<std::string> token_for_display(DisplayKind display, const LaunchTokens& tokens) {
  switch (display) {
    case DisplayKind::Wayland:
      return tokens.activation_token ? tokens.activation_token : tokens.startup_id;
    case DisplayKind::X11: return tokens.startup_id;
    case DisplayKind::Other: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> startup_id_time(std::string_view startup_id) {
  const auto mark = startup_id.rfind(kTimeMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view digits = startup_id.substr(mark + kTimeMark.size());
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t time = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    time = time * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (time > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(time);
}

void present_window(GtkWindow* window, const std::optional<std::string>& token) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!token) {
    // The time of the user's last input: a window the user has just asked for (a dialog opened by
    // a click, the window given back after it) still gets the focus.
    gtk_window_present_with_time(window, last_user_time(display));
    return;
  }
  switch (display_kind(display)) {
    case DisplayKind::Wayland:
      set_wayland_activation_token(display, *token);
      gtk_window_present(window);
      return;
    case DisplayKind::X11:
      // Sets the window's startup id and user time and ends the launcher's busy cue; the
      // window manager then sees a request that carries the launcher's own event time.
      gtk_window_set_startup_id(window, token->c_str());
      gtk_window_present_with_time(window, startup_id_time(*token).value_or(GDK_CURRENT_TIME));
      return;
    case DisplayKind::Other: gtk_window_present(window); return;
  }
}

}  // namespace kelvaro::framework::gtk
