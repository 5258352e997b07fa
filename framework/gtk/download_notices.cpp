/*
 * Shows desktop notifications for finished and failed downloads over the session D-Bus, and
 * carries out the Open and Show-in-folder buttons they offer. The first notice starts one
 * asynchronous connection to the bus. Notices arriving before it is ready wait in a queue and are
 * sent once it answers, together with a subscription to the notification service's signals. Each
 * Notify reply's id is mapped to its file: a button press looks the file up by that id, and a
 * closed notice removes it. One cancellable, cancelled by the destructor, makes every pending
 * callback return without touching the object.
 */
#include "framework/gtk/download_notices.h"

#include <memory>
#include <utility>

#include "framework/gtk/download_texts.h"
#include "framework/gtk/gtk_app.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// Gives an empty string when GLib cannot turn the path into a file URI, as for a relative path.
std::string file_uri(const std::string& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : std::string();
}

std::string folder_of(const std::string& path) {
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  return folder.get();
}

// What an asynchronous call needs when its answer comes: the notices (alive until the call's
// cancellable is cancelled) and what the call was about.
struct Pending {
  DownloadNotices* notices;
  std::string file;
};

bool cancelled(const GError* error) {
  return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

DownloadNotices::DownloadNotices(GtkApp& app)
    : app_(app), cancellable_(adopt(g_cancellable_new())) {}

DownloadNotices::~DownloadNotices() {
  // Cancelling first makes every outstanding callback see a cancelled error or a null reply and
  // return before reaching this object. Unsubscribing then stops further signals from arriving
  // with a pointer to it.
  g_cancellable_cancel(cancellable_.get());
  if (bus_ && subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void DownloadNotices::finished(const std::string& path) {
  GCharPtr name(g_path_get_basename(path.c_str()));
  show({name.get(), std::string(kDownloadDone), path});
}

void DownloadNotices::failed(const std::string& name, std::string_view why) {
  show({name, std::string(why), {}});
}

void DownloadNotices::show(Notice notice) {
  if (bus_) {
    send(notice);
    return;
  }
  waiting_.push_back(std::move(notice));
  // Only one bus request is in flight at a time; later notices just join the queue.
  if (connecting_) return;
  connecting_ = true;
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &DownloadNotices::on_bus, this);
}

void DownloadNotices::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &raw);
  GErrorPtr error(raw);
  if (cancelled(error.get())) return;
  auto& self = *static_cast<DownloadNotices*>(data);
  self.connecting_ = false;
  // The queue is emptied before the bus check, so without a bus the queued notices are dropped.
  auto waiting = std::exchange(self.waiting_, {});
  // Without a session bus there is no one to tell; a later notice tries again.
  if (bus == nullptr) return;
  self.bus_ = adopt(bus);
  // Signals are matched on sender, interface and path with any member, so both ActionInvoked and
  // NotificationClosed reach on_signal, including those for other programs' notices.
  self.subscription_ = g_dbus_connection_signal_subscribe(
      bus, kService, kService, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &DownloadNotices::on_signal, &self, nullptr);
  for (const Notice& notice : waiting) self.send(notice);
}

void DownloadNotices::send(const Notice& notice) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Only a finished download gets buttons; the actions array alternates identifier and label.
  if (!notice.file.empty()) {
    for (std::string_view text : {kOpenAction, kOpenLabel, kShowAction, kShowLabel}) {
      g_variant_builder_add(&actions, "s", std::string(text).c_str());
    }
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(app_.identifier().c_str()));
  g_variant_builder_add(
      &hints, "{sv}", "category",
      g_variant_new_string(notice.file.empty() ? "transfer.error" : "transfer.complete"));
  const std::string& app_name = app_.product_name().empty() ? app_.identifier()
                                                            : app_.product_name();
  // Notify's arguments in order: application name, replaces id 0 for a new notice, no icon,
  // summary, body, actions, hints, and timeout -1 for the server's default. The builders are
  // consumed by this call.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "",
                                       notice.summary.c_str(), notice.body.c_str(), &actions,
                                       &hints, -1);
  // Owned by the callback, which frees it through unique_ptr whether the call succeeded, failed or
  // was cancelled.
  auto* pending = new Pending{this, notice.file};
  g_dbus_connection_call(
      bus_.get(), kService, kPath, kService, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> answer(static_cast<Pending*>(data));
        GError* raw = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
        GErrorPtr error(raw);
        // No service, or one that refused: the notice is lost, and nothing else happens.
        if (reply == nullptr) return;
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        // A failure notice is not recorded, since it has no buttons to act on.
        if (!answer->file.empty()) answer->notices->files_[id] = answer->file;
      },
      pending);
}

void DownloadNotices::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant* parameters, gpointer data) {
  auto& self = *static_cast<DownloadNotices*>(data);
  if (g_strcmp0(signal, "ActionInvoked") == 0 &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    self.act(id, action);
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // A dismissed or expired notice's buttons can no longer be pressed, so its entry goes.
    self.files_.erase(id);
  }
}

void DownloadNotices::act(std::uint32_t id, std::string_view action) {
  const auto found = files_.find(id);
  if (found == files_.end()) return;  // another notice of the program's, or one of another program
  const std::string file = found->second;
  if (action == kOpenAction) {
    app_.open_with_system(file_uri(file)).ignore();
  } else if (action == kShowAction) {
    show_in_folder(file);
  }
}

// The file manager shows the file selected in its folder; without one on the bus, the folder
// opens in the user's default program for folders.
void DownloadNotices::show_in_folder(const std::string& file) {
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", file_uri(file).c_str());
  auto* pending = new Pending{this, file};
  g_dbus_connection_call(
      bus_.get(), kFileManager, kFileManagerPath, kFileManager, "ShowItems",
      g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> answer(static_cast<Pending*>(data));
        GError* raw = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
        GErrorPtr error(raw);
        if (reply != nullptr) {
          g_variant_unref(reply);
          return;
        }
        // Any failure other than cancellation, such as no file manager on the bus, falls back to
        // opening the folder itself.
        if (cancelled(error.get())) return;
        answer->notices->app_.open_with_system(file_uri(folder_of(answer->file))).ignore();
      },
      pending);
}

}  // namespace kelvaro::framework::gtk
