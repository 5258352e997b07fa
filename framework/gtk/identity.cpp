/*
 * Gives the program its desktop identity: the program and application names, the window class, and
 * a default icon decoded from PNG bytes. Empty names and an empty icon leave the toolkit's own
 * values in place, and the icon call counts them as success.
 */
#include "framework/gtk/identity.h"

#include <gtk/gtk.h>

#include "framework/gtk/gobject_ptr.h"

namespace kelvaro::framework::gtk {

void set_program_identity(const std::string& identifier, const std::string& product_name) {
  if (!identifier.empty()) g_set_prgname(identifier.c_str());
  if (!product_name.empty()) g_set_application_name(product_name.c_str());
}

void set_window_class(const std::string& identifier) {
  // The toolkit's start sets the class from the program name, capitalised: ours comes after.
  if (!identifier.empty()) gdk_set_program_class(identifier.c_str());
}

Status set_default_window_icon(const std::vector<std::uint8_t>& png) {
  if (png.empty()) return {};
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return make_error("no PNG loader");
  GError* raw = nullptr;
  gboolean read = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw);
  GErrorPtr error(raw);
  // A GError out-parameter must be null before it is passed again, so the write's error, now owned
  // by error, is not overwritten by the close.
  raw = nullptr;
  // Closed in any case, so the loader is never finalised half-fed.
  const gboolean closed = gdk_pixbuf_loader_close(loader.get(), &raw);
  GErrorPtr close_error(raw);
  // The write's error is reported first; the close's error is used only when the write gave none.
  if (!error) error = std::move(close_error);
  if (!read || !closed) {
    return make_error(std::string("the window icon is no PNG: ") +
                      (error ? error->message : "unreadable"));
  }
  GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (icon == nullptr) return make_error("the window icon is empty");
  gtk_window_set_default_icon(icon);
  return {};
}

}  // namespace kelvaro::framework::gtk
