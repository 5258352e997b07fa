// The drawn border of an undecorated window (its title bar is a page of its own). Where the
// desktop composites (always on Wayland; on X11 while a compositing manager runs) the window has
// an alpha channel: a transparent margin around its contents holds a soft shadow, its corners are
// blended into what lies below, and clicks on the margin and the corners pass through. Where
// nothing composites the window is its plain rectangle, cut by an X11 shape when it has one.
// Maximised, fullscreen and tiled windows have neither margin nor shadow; a window that a window
// manager tiles without saying so (it puts it on a half or a quarter of the work area) keeps its
// transparent margin, where that window manager expects it, but square corners and no shadow.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "framework/desktop.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/window.h"

namespace kelvaro::framework::gtk {

class WindowBorder {
 public:
  // Before the window is realized: it takes the screen's alpha visual where there is one and
  // paints its own background; `contents` is the widget the margin goes around.
  WindowBorder(GtkWindow* window, GtkWidget* contents, const WindowSettings& settings);
  ~WindowBorder();
  WindowBorder(const WindowBorder&) = delete;
  WindowBorder& operator=(const WindowBorder&) = delete;

  // Logical pixels between the window's edge and its contents, the same on every side.
  int margin() const { return margin_; }
  // The contents' outline; none for their full rectangle.
  void set_shape(std::optional<WindowShape> shape);

 private:
  enum class Contents : std::uint8_t { FollowMargin, KeepSize };

  static void on_realize(GtkWidget* widget, gpointer self);
  static void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static void on_composited_changed(GdkScreen* screen, gpointer self);
  static gboolean on_draw_below(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean on_draw_above(GtkWidget* widget, cairo_t* cr, gpointer self);

  bool composited() const;
  bool fills() const;
  bool square() const;
  bool placed_as_tile() const;
  int wanted_margin() const;
  const WindowShape* outline() const;
  void update(Contents contents);
  void apply_margin(int margin, Contents contents);
  void apply_min_size();
  void apply_outline();
  void paint_background(cairo_t* cr);
  void blend_corners(cairo_t* cr, const GdkRectangle& contents, double radius);
  void paint_shadow(cairo_t* cr, const GdkRectangle& contents, double radius);
  GdkRectangle contents_rect() const;
  double corner_radius() const;

  GtkWindow* window_;
  GtkWidget* contents_;
  GdkScreen* screen_;
  std::optional<LogicalSize> min_size_;
  bool wants_shadow_;
  GdkWindowState state_ = GdkWindowState(0);
  bool tile_ = false;  // on a half or a quarter of its monitor's work area
  int margin_ = 0;
  std::optional<WindowShape> shape_;
};

// The shape as a region of logical pixels, moved right and down by `offset`: a rectangle keeps
// every logical pixel it touches.
CairoRegionPtr shape_region(const WindowShape& shape, int scale, int offset);

}  // namespace kelvaro::framework::gtk
