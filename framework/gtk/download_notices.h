// The desktop notices of downloads: a complete file with its two actions (open it, show it in its
// folder), a failed one with why. They talk to the notification service on the session bus from
// the loop thread, every call asynchronous, because the answers to the actions arrive there as
// signals; nothing waits for a service that is slow or missing.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gtk/gobject_ptr.h"

namespace kelvaro::framework::gtk {

class GtkApp;

class DownloadNotices {
 public:
  explicit DownloadNotices(GtkApp& app);
  ~DownloadNotices();
  DownloadNotices(const DownloadNotices&) = delete;
  DownloadNotices& operator=(const DownloadNotices&) = delete;

  // The file at path is complete.
  void finished(const std::string& path);
  // The download of that name failed; why is one line.
  void failed(const std::string& name, std::string_view why);

 private:
  struct Notice {
    std::string summary;
    std::string body;
    std::string file;  // empty: no actions
  };

  void show(Notice notice);
  void send(const Notice& notice);
  void act(std::uint32_t id, std::string_view action);
  void show_in_folder(const std::string& file);
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_signal(GDBusConnection* bus, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* signal, GVariant* parameters,
                        gpointer self);

  GtkApp& app_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  bool connecting_ = false;
  std::vector<Notice> waiting_;
  std::map<std::uint32_t, std::string> files_;  // notice id -> its file
  guint subscription_ = 0;
};

}  // namespace kelvaro::framework::gtk
