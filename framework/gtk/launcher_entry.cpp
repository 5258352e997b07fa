/*
 * Keeps per-window badge counts, the set of windows that want attention, and the download
 * progress, and recomputes what the dock should show after every change. publish sends only when
 * that differs from what was last sent, connecting to the session bus asynchronously the first
 * time it is needed. on_bus stores the connection and publishes again, so changes made while it
 * was connecting are sent then. The destructor cancels a pending connection.
 */
#include "framework/gtk/launcher_entry.h"

#include <algorithm>
#include <cctype>

#include "framework/trace.h"

namespace kelvaro::framework::gtk {

namespace {
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
}

std::string launcher_app_uri(std::string_view identifier) {
  return "application://" + std::string(identifier) + ".desktop";
}

std::string launcher_object_path(std::string_view identifier) {
  std::string path = "/";
  for (char c : identifier) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    if (c == '.') {
      // Each dot becomes one slash, and repeated dots add no empty segment: org.example.App gives
      // /org/example/App/LauncherEntry and my-app gives /my_app/LauncherEntry.
      if (path.back() != '/') path += '/';
    } else {
      path += plain ? c : '_';
    }
  }
  if (path.back() != '/') path += '/';
  return path + "LauncherEntry";
}

LauncherEntry::LauncherEntry(std::string_view identifier)
    : app_uri_(launcher_app_uri(identifier)), path_(launcher_object_path(identifier)) {}

LauncherEntry::~LauncherEntry() {
  // The cancelled request still calls on_bus, which then sees the cancellation error.
  if (connecting_) g_cancellable_cancel(connecting_.get());
}

void LauncherEntry::set_badge(const std::string& window, std::optional<std::uint32_t> count) {
  if (count) {
    badges_.insert_or_assign(window, *count);
  } else {
    badges_.erase(window);
  }
  publish();
}

void LauncherEntry::set_urgent(const std::string& window, Toggle urgent) {
  if (urgent == Toggle::On) {
    urgent_.insert(window);
  } else {
    urgent_.erase(window);
  }
  publish();
}

void LauncherEntry::forget(const std::string& window) {
  badges_.erase(window);
  urgent_.erase(window);
  publish();
}

void LauncherEntry::set_progress(std::optional<double> progress) {
  progress_ = progress;
  publish();
}

void LauncherEntry::publish() {
  // Summed wide: the count docks read is a signed 64-bit number.
  std::uint64_t total = 0;
  for (const auto& [window, count] : badges_) total += count;
  // A sum above INT64_MAX is shown as INT64_MAX.
  const auto count = static_cast<std::int64_t>(std::min<std::uint64_t>(total, INT64_MAX));
  const Shown shown{!badges_.empty(), count, !urgent_.empty(), progress_};
  if (sent_ == shown) return;
  if (bus_) {
    send(bus_.get(), shown);
    // sent_ is recorded only once a signal has been emitted, so a pending or failed connection
    // leaves the change to be sent later.
    sent_ = shown;
    return;
  }
  if (connecting_) return;                 // the answer of the bus sends what is wanted then
  // Shown{} means no badge, count 0, not urgent and no progress, so an entry that has never shown
  // anything opens no bus connection just to show that.
  if (!sent_ && shown == Shown{}) return;  // nothing shown yet and nothing to show
  connecting_ = adopt(g_cancellable_new());
  g_bus_get(G_BUS_TYPE_SESSION, connecting_.get(), &LauncherEntry::on_bus, this);
}

void LauncherEntry::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &raw);
  GErrorPtr error(raw);
  // The cancellation check comes before data is used, since a cancelled request may outlive the
  // LauncherEntry it points to.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto& self = *static_cast<LauncherEntry*>(data);
  self.connecting_.reset();
  // Without a session bus there is no dock to tell; a later change tries again.
  if (bus == nullptr) {
    return trace_dropped("the launcher entry", error ? error->message : "no session bus");
  }
  self.bus_ = adopt(bus);
  self.publish();
}

void LauncherEntry::send(GDBusConnection* bus, const Shown& shown) const {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(shown.count));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(shown.badged));
  g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(shown.urgent));
  // Without progress, 0 is sent and progress-visible is false.
  g_variant_builder_add(&properties, "{sv}", "progress",
                        g_variant_new_double(shown.progress.value_or(0.0)));
  g_variant_builder_add(&properties, "{sv}", "progress-visible",
                        g_variant_new_boolean(shown.progress.has_value()));
  // Best effort: a dock that misses one update sees the next.
  g_dbus_connection_emit_signal(bus, nullptr, path_.c_str(), kInterface, "Update",
                                g_variant_new("(sa{sv})", app_uri_.c_str(), &properties), nullptr);
}

}  // namespace kelvaro::framework::gtk
