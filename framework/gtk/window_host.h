// A window of the application on GTK: the toolkit's window, the layout that places its web views,
// and what the framework remembers of it between the toolkit's signals.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gtk/gobject_ptr.h"
#include "framework/window.h"

namespace kelvaro::framework::gtk {

class GtkApp;

struct WindowHost {
  // What a missing one is called in errors: "no window labelled main".
  static constexpr std::string_view kNoun = "window";

  GtkApp* app = nullptr;
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK as a toplevel; null once destroyed
  GtkLayout* layout = nullptr;  // places the web views at their bounds
  GObjectPtr<GtkCssProvider> background;
  std::vector<std::string> webviews;
  std::vector<WindowEventListener> listeners;
  std::optional<PhysicalSize> last_size;
  std::optional<PhysicalPosition> last_position;
  GdkWindowState state = GdkWindowState(0);
  WindowSettings settings;
  GdkRectangle placed{};  // the contents' first size and place asked for, in logical pixels
};

}  // namespace kelvaro::framework::gtk
