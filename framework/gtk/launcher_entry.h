// The application's launcher entry for docks that follow it (the Unity launcher-entry signal on
// the session bus): whether any window carries a badge, and whether any wants the user.
// The bus connection is made on first use and kept for the rest of the run.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "framework/gtk/gobject_ptr.h"
#include "framework/window.h"

namespace kelvaro::framework::gtk {

// The key docks know the application by: its desktop file's id as an application address.
std::string launcher_app_uri(std::string_view identifier);
// The object path the signal is sent from, made of the identifier's parts.
std::string launcher_object_path(std::string_view identifier);

class LauncherEntry {
 public:
  explicit LauncherEntry(std::string_view identifier);
  ~LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  void set_badged(const std::string& window, Toggle badged);
  void set_urgent(const std::string& window, Toggle urgent);
  // The window is gone: it neither carries a badge nor wants the user any more.
  void forget(const std::string& window);

 private:
  struct Shown {
    bool badged = false;
    bool urgent = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void publish();
  void send(GDBusConnection* bus, const Shown& shown) const;
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);

  std::string app_uri_;
  std::string path_;
  std::set<std::string, std::less<>> badged_;
  std::set<std::string, std::less<>> urgent_;
  std::optional<Shown> sent_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> connecting_;
};

}  // namespace kelvaro::framework::gtk
