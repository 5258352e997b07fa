// The application's launcher entry for docks that follow it (the Unity launcher-entry signal on
// the session bus): the unread count over all windows that carry a badge, whether any does,
// whether any window wants the user, and the progress of the running downloads.
// The bus connection is made on first use and kept for the rest of the run.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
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

  // The window's badge with its count, or none when it has no badge.
  void set_badge(const std::string& window, std::optional<std::uint32_t> count);
  void set_urgent(const std::string& window, Toggle urgent);
  // The window is gone: it neither carries a badge nor wants the user any more.
  void forget(const std::string& window);
  // How far the running downloads are, from 0 to 1; none while none runs.
  void set_progress(std::optional<double> progress);

 private:
  struct Shown {
    bool badged = false;
    std::int64_t count = 0;
    bool urgent = false;
    std::optional<double> progress;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void publish();
  void send(GDBusConnection* bus, const Shown& shown) const;
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);

  std::string app_uri_;
  std::string path_;
  std::map<std::string, std::uint32_t, std::less<>> badges_;  // window -> its count
  std::set<std::string, std::less<>> urgent_;
  std::optional<double> progress_;
  std::optional<Shown> sent_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> connecting_;
};

}  // namespace kelvaro::framework::gtk
