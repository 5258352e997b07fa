/*
 * Gives each application window its extras, held in one WindowExtras that hangs on the GtkWindow
 * as object data. For an undecorated window these are a WindowBorder and a ring of four input-only
 * strips that start resizes by the window manager. Every window also gets taskbar badges drawn
 * onto its icons, urgency hints mirrored into the launcher entry, and an optional window shape.
 * attach_window_extras creates the extras and connects the window's signals: realize builds the
 * strips, unrealize destroys them, and allocation, configure, state and resizable changes lay them
 * out again. The GtkApp operations at the end find a window's extras and change them.
 */
#include "framework/gtk/window_extras.h"

#include <array>
#include <cmath>
#include <cstring>

#include "framework/gtk/badge_pixels.h"
#include "framework/gtk/display_kind.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/launcher_entry.h"
#include "framework/gtk/ring_geometry.h"
#include "framework/gtk/window_border.h"

namespace kelvaro::framework::gtk {

namespace {

// The object-data key under which the window holds its WindowExtras; extras_of reads it back.
constexpr const char* kExtrasKey = "kelvaro-window-extras";

// ---- the resize ring ----

GdkWindowEdge to_gdk(RingEdge edge) {
  switch (edge) {
    case RingEdge::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case RingEdge::North: return GDK_WINDOW_EDGE_NORTH;
    case RingEdge::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case RingEdge::West: return GDK_WINDOW_EDGE_WEST;
    case RingEdge::East: return GDK_WINDOW_EDGE_EAST;
    case RingEdge::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case RingEdge::South: return GDK_WINDOW_EDGE_SOUTH;
    case RingEdge::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
  // Reached only for a value outside the enumerators.
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// Names looked up by gdk_cursor_new_from_name in motion(); "default" covers a value outside the
// enumerators.
const char* cursor_name(RingEdge edge) {
  switch (edge) {
    case RingEdge::NorthWest: return "nw-resize";
    case RingEdge::North: return "n-resize";
    case RingEdge::NorthEast: return "ne-resize";
    case RingEdge::West: return "w-resize";
    case RingEdge::East: return "e-resize";
    case RingEdge::SouthWest: return "sw-resize";
    case RingEdge::South: return "s-resize";
    case RingEdge::SouthEast: return "se-resize";
  }
  return "default";
}

// Input-only strips along the edges of an undecorated window, above everything inside it, that
// start a resize by the window manager. Presses between them reach the web views.
class ResizeRing {
 public:
  // Keeps a reference to the border for its margin. In WindowExtras, frame is declared before
  // ring, so the ring is destroyed first and never outlives it.
  ResizeRing(GtkWindow* window, const WindowBorder& frame) : window_(window), frame_(frame) {}
  ~ResizeRing() { unrealize(); }
  ResizeRing(const ResizeRing&) = delete;
  ResizeRing& operator=(const ResizeRing&) = delete;

  void realize() {
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkWindow* parent = gtk_widget_get_window(widget);
    // Does nothing on an unrealized window. It also does nothing when the strips already exist, so
    // a repeated realize never makes a second set.
    if (parent == nullptr || strips_[0] != nullptr) return;
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_ONLY;
    // Size and position here are only initial values; lay_out moves and resizes every strip before
    // it is shown.
    attributes.width = attributes.height = 1;
    attributes.event_mask = GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                            GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK;
    for (auto& strip : strips_) {
      strip = gdk_window_new(parent, &attributes, GDK_WA_X | GDK_WA_Y);
      // Events on the strips reach the window widget, whose press handler is ours.
      gtk_widget_register_window(widget, strip);
    }
    refresh();
  }

  // The destructor calls this as well, possibly after unrealize already ran, so strips that are
  // already null are skipped.
  void unrealize() {
    for (auto& strip : strips_) {
      if (strip == nullptr) continue;
      gtk_widget_unregister_window(GTK_WIDGET(window_), strip);
      gdk_window_destroy(strip);
      strip = nullptr;
    }
  }

  // Lays the strips along the edges of the contents, shows them only while the window can be
  // resized by its edges, and raises them above the web views.
  void refresh() {
    lay_out(gtk_widget_get_allocated_width(GTK_WIDGET(window_)),
            gtk_widget_get_allocated_height(GTK_WIDGET(window_)));
  }

  // The window's own size, as the window manager has just set it: the strips follow at once, so
  // that a press right after a resize lands on the new edges, not where they were before layout.
  void lay_out(int window_width, int window_height) {
    if (strips_[0] == nullptr) return;
    const int margin = frame_.margin();
    // The strips hug the contents, not the window's edge. With a 20-pixel margin, an 840×640
    // window gives 800×600 contents, and each strip is later moved right and down by 20.
    width_ = window_width - 2 * margin;
    height_ = window_height - 2 * margin;
    const auto rects = ring_strips(width_, height_, kRingThickness);
    const bool active = wanted();
    for (std::size_t i = 0; i < strips_.size(); ++i) {
      rects_[i] = rects[i];
      // A strip with no area, for example when the contents are thinner than kRingThickness, is
      // hidden rather than given a zero size.
      const bool empty = rects[i].width <= 0 || rects[i].height <= 0;
      if (!active || empty) {
        gdk_window_hide(strips_[i]);
        continue;
      }
      gdk_window_move_resize(strips_[i], margin + rects[i].x, margin + rects[i].y, rects[i].width,
                             rects[i].height);
      gdk_window_show(strips_[i]);  // also raises it above its siblings
    }
  }

  // Any event on a strip is consumed. Only a single primary press starts a resize, so double
  // clicks and other buttons are swallowed, while events on other windows return FALSE and reach
  // the web views.
  gboolean press(const GdkEventButton& event) {
    auto edge = edge_of(event.window, event.x, event.y);
    if (!edge) return FALSE;
    if (event.type != GDK_BUTTON_PRESS || event.button != GDK_BUTTON_PRIMARY) return TRUE;
    gtk_window_begin_resize_drag(window_, to_gdk(*edge), static_cast<gint>(event.button),
                                 static_cast<gint>(event.x_root), static_cast<gint>(event.y_root),
                                 event.time);
    return TRUE;
  }

  gboolean motion(const GdkEventMotion& event) {
    auto edge = edge_of(event.window, event.x, event.y);
    if (!edge) return FALSE;
    // One cached cursor per edge, indexed by the edge's value and created on first hover.
    auto& cursor = cursors_[static_cast<std::size_t>(*edge)];
    if (!cursor) {
      cursor = adopt(
          gdk_cursor_new_from_name(gdk_window_get_display(event.window), cursor_name(*edge)));
    }
    // If the theme has no such cursor, the slot stays empty and creation is tried again on the
    // next motion.
    if (cursor) gdk_window_set_cursor(event.window, cursor.get());
    return TRUE;
  }

 private:
  // Tiled windows pass this test; only non-resizable, maximised or fullscreen windows hide the
  // ring.
  bool wanted() const {
    if (!gtk_window_get_resizable(window_)) return false;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    const GdkWindowState state = desktop_state(gdk);
    return (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0;
  }

  // Event coordinates are relative to the strip. Adding the strip's origin turns them into
  // contents coordinates for ring_edge_at, which can still answer with no edge.
  std::optional<RingEdge> edge_of(GdkWindow* window, double x, double y) const {
    for (std::size_t i = 0; i < strips_.size(); ++i) {
      if (strips_[i] != window || window == nullptr) continue;
      return ring_edge_at(width_, height_, kRingThickness, kRingCornerLength,
                          rects_[i].x + static_cast<int>(x), rects_[i].y + static_cast<int>(y));
    }
    return std::nullopt;
  }

  GtkWindow* window_;
  const WindowBorder& frame_;
  std::array<GdkWindow*, 4> strips_{};  // owned while the window is realized
  // Contents coordinates from the last lay_out, matching width_ and height_.
  std::array<RingRect, 4> rects_{};
  std::array<GObjectPtr<GdkCursor>, 8> cursors_;
  int width_ = 0, height_ = 0;
};

// ---- the icon ----

RgbaImage to_image(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  const guint8* bytes = gdk_pixbuf_read_pixels(pixbuf);
  RgbaImage image = RgbaImage::transparent(width, height);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return image;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guint8* p = bytes + static_cast<std::size_t>(y) * stride +
                        static_cast<std::size_t>(x) * channels;
      std::uint8_t* q = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      q[3] = alpha ? p[3] : 255;
    }
  }
  return image;
}

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image) {
  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the bytes, so the
  // local handle may drop its own. The stride is width × 4 because RgbaImage is packed.
  GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                         image.height, image.width * 4));
}

using IconList = std::vector<GObjectPtr<GdkPixbuf>>;

// Takes ownership of the list itself; each pixbuf gets its own reference through retain.
IconList icons_of(GList* list) {
  GListPtr owned(list);
  IconList icons;
  for (GList* item = owned.get(); item != nullptr; item = item->next) {
    icons.push_back(retain(GDK_PIXBUF(item->data)));
  }
  return icons;
}

void set_icons(GtkWindow* window, const IconList& icons) {
  GListPtr list;
  // Prepending from the back rebuilds the list in the icons' original order.
  for (auto it = icons.rbegin(); it != icons.rend(); ++it) {
    list.reset(g_list_prepend(list.release(), it->get()));
  }
  gtk_window_set_icon_list(window, list.get());
}

// ---- the state of one window ----

struct WindowExtras {
  GtkApp* app = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  // Before ring, so the border is built first and destroyed last.
  std::optional<WindowBorder> frame;    // undecorated windows only
  std::optional<ResizeRing> ring;       // undecorated windows only
  std::optional<IconList> plain_icons;  // the window's own icons while a badge is shown
  bool urgent = false;
  std::optional<WindowShape> shape;  // applied again when the window is realized

  void show_badge(const TaskbarBadge& badge) {
    // Only the first badge saves the plain icons, so each later badge is drawn on the plain icons
    // and never on an already badged set.
    if (!plain_icons) plain_icons = icons_of(gtk_window_get_icon_list(window));
    // A window without icons of its own shows the application's default ones.
    const IconList fallback = plain_icons->empty() ? icons_of(gtk_window_get_default_icon_list())
                                                   : IconList();
    const IconList& plain = plain_icons->empty() ? fallback : *plain_icons;
    IconList badged;
    for (const auto& icon : plain) {
      badged.push_back(to_pixbuf(composite_badge(to_image(icon.get()), badge.image)));
    }
    // With neither the window's own icons nor default ones, the badge is drawn on a transparent
    // square of OverlayImage::kSide.
    if (badged.empty()) {
      badged.push_back(to_pixbuf(composite_badge(
          RgbaImage::transparent(OverlayImage::kSide, OverlayImage::kSide), badge.image)));
    }
    set_icons(window, badged);
    app->launcher_entry().set_badge(label, badge.count);
  }

  void drop_badge() {
    if (plain_icons) {
      set_icons(window, *plain_icons);  // an empty list gives the default icon back
      plain_icons.reset();
    }
    app->launcher_entry().set_badge(label, std::nullopt);
  }

  void ask_for_attention() {
    // An active window gets no hint; focus_changed clears the hint once the window becomes active.
    if (gtk_window_is_active(window)) return;
    gtk_window_set_urgency_hint(window, TRUE);
    urgent = true;
    app->launcher_entry().set_urgent(label, Toggle::On);
  }

  void focus_changed() {
    // is-active notifies on losing focus too, so the hint is cleared only when it was set and the
    // window is now active.
    if (!urgent || !gtk_window_is_active(window)) return;
    gtk_window_set_urgency_hint(window, FALSE);
    urgent = false;
    app->launcher_entry().set_urgent(label, Toggle::Off);
  }

  // An undecorated window hands the shape to its border, which handles the margin. Other windows
  // shape their GdkWindow directly at the widget's scale with offset 0, or clear the shape with a
  // null region. Before realization this is skipped, and on_realize applies the shape again.
  void apply_shape() {
    if (frame) {
      frame->set_shape(shape);
      return;
    }
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr) return;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    gdk_window_shape_combine_region(gdk, shape ? shape_region(*shape, scale, 0).get() : nullptr, 0,
                                    0);
  }
};

WindowExtras* extras_of(GtkWindow* window) {
  return window == nullptr
             ? nullptr
             : static_cast<WindowExtras*>(g_object_get_data(G_OBJECT(window), kExtrasKey));
}

void delete_extras(gpointer data) { delete static_cast<WindowExtras*>(data); }

// ---- signals ----

void on_realize(GtkWidget*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (extras.ring) extras.ring->realize();
  if (extras.shape) extras.apply_shape();
}

void on_unrealize(GtkWidget*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (extras.ring) extras.ring->unrealize();
}

void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (extras.ring) extras.ring->refresh();
}

// Configure carries the new size before allocation follows. Returning FALSE leaves the default
// handling in place.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (extras.ring) extras.ring->lay_out(event->width, event->height);
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (extras.ring) extras.ring->refresh();
  return FALSE;
}

void on_resizable(GObject*, GParamSpec*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (extras.ring) extras.ring->refresh();
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  return extras.ring ? extras.ring->press(*event) : FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  return extras.ring ? extras.ring->motion(*event) : FALSE;
}

void on_active(GObject*, GParamSpec*, gpointer data) {
  static_cast<WindowExtras*>(data)->focus_changed();
}

// The launcher entry forgets the label only if this window still has a badge or urgency set there.
// The extras themselves are deleted later, with the window's object data.
void on_destroy(GtkWidget*, gpointer data) {
  auto& extras = *static_cast<WindowExtras*>(data);
  if (extras.plain_icons || extras.urgent) extras.app->launcher_entry().forget(extras.label);
  extras.plain_icons.reset();
  extras.urgent = false;
}

}  // namespace

void attach_window_extras(WindowHost& host) {
  auto* extras = new WindowExtras;
  extras->app = host.app;
  extras->label = host.label;
  extras->window = host.window;
  // Only windows without decorations get a border and a resize ring.
  if (host.settings.decorations == Toggle::Off) {
    extras->frame.emplace(host.window, GTK_WIDGET(host.layout), host.settings);
    extras->ring.emplace(host.window, *extras->frame);
  }
  // The window owns the extras from here on; delete_extras runs when the data is destroyed with
  // the window.
  g_object_set_data_full(G_OBJECT(host.window), kExtrasKey, extras, delete_extras);

  GObject* window = G_OBJECT(host.window);
  g_signal_connect_after(window, "realize", G_CALLBACK(on_realize), extras);
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), extras);
  g_signal_connect_after(window, "size-allocate", G_CALLBACK(on_size_allocate), extras);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), extras);
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(on_state), extras);
  g_signal_connect(window, "notify::resizable", G_CALLBACK(on_resizable), extras);
  // Presses on the strips arrive here too, because realize registered the strips with the window
  // widget.
  g_signal_connect(window, "button-press-event", G_CALLBACK(on_press), extras);
  g_signal_connect(window, "motion-notify-event", G_CALLBACK(on_motion), extras);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), extras);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), extras);
}

int content_margin(GtkWindow* window) {
  const WindowExtras* extras = extras_of(window);
  // Decorated windows and windows without extras have no margin.
  return extras != nullptr && extras->frame ? extras->frame->margin() : 0;
}

void get_contents_size(GtkWindow* window, int* width, int* height) {
  const int margin = content_margin(window);
  gtk_window_get_size(window, width, height);
  *width = std::max(0, *width - 2 * margin);
  *height = std::max(0, *height - 2 * margin);
}

void get_contents_position(GtkWindow* window, int* x, int* y) {
  const int margin = content_margin(window);
  gtk_window_get_position(window, x, y);
  *x += margin;
  *y += margin;
}

// ---- the application's operations ----

LauncherEntry& GtkApp::launcher_entry() {
  // Created on first use, under the application's identifier.
  if (!launcher_) launcher_ = std::make_unique<LauncherEntry>(parts_.identifier);
  return *launcher_;
}

namespace {
// A change of the window's extras; a window without them is as good as none.
template <typename Apply>
auto of_extras(Apply apply) {
  // A window whose extras are missing reports not_found for its label instead of being changed.
  return [apply = std::move(apply)](WindowHost& host) mutable -> Status {
    WindowExtras* extras = extras_of(host.window);
    if (extras == nullptr) return not_found<WindowHost>(host.label);
    apply(*extras);
    return {};
  };
}
}  // namespace

Status GtkApp::set_taskbar_overlay(std::string_view window, std::optional<TaskbarBadge> badge) {
  return change<WindowHost>(window, of_extras([badge = std::move(badge)](WindowExtras& extras) {
                              if (badge) {
                                extras.show_badge(*badge);
                              } else {
                                extras.drop_badge();
                              }
                            }));
}

Status GtkApp::request_window_attention(std::string_view window, AttentionKind) {
  return change<WindowHost>(window,
                            of_extras([](WindowExtras& extras) { extras.ask_for_attention(); }));
}

Status GtkApp::set_window_shape(std::string_view window, std::optional<WindowShape> shape) {
  return change<WindowHost>(window,
                            of_extras([shape = std::move(shape)](WindowExtras& extras) mutable {
                              // Stored first, so a window that is not yet realized gets the shape
                              // when on_realize runs.
                              extras.shape = std::move(shape);
                              extras.apply_shape();
                            }));
}

Status GtkApp::refresh_resize_ring(std::string_view window) {
  return change<WindowHost>(window, of_extras([](WindowExtras& extras) {
                              // A decorated window has no ring; the call still succeeds and
                              // changes nothing.
                              if (extras.ring) extras.ring->refresh();
                            }));
}

}  // namespace kelvaro::framework::gtk
