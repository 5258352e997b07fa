/*
 * Draws the frame of a window that paints its own border: a transparent margin around the contents
 * for a shadow when the screen composites, and an optional outline that cuts the contents to
 * rounded corners or to a set of rectangles. WindowBorder follows the window's realize,
 * size-allocate, window-state, configure and draw signals and the screen's composited-changed
 * signal, and each one either recomputes the margin through update or only the outline through
 * apply_outline, then queues a redraw. Painting takes two passes: before the children it clears
 * everything and paints the background inside the contents, and after them it erases the corners
 * and slips the shadow underneath. Maximised, fullscreen and tiled windows get square corners, and
 * only the filling states also drop the margin.
 */
#include "framework/gtk/window_border.h"

#include <algorithm>
#include <cmath>

#include "framework/gtk/display_kind.h"
#include "framework/gtk/frame_geometry.h"
#include "framework/gtk/monitors.h"
#include "framework/gtk/placement.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr int kNoMargin = 0;
// Any of these bits means the window manager sizes the window itself; fills() tests state_ against
// them.
constexpr GdkWindowState kFillingStates = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED |
    GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_RIGHT_TILED | GDK_WINDOW_STATE_BOTTOM_TILED |
    GDK_WINDOW_STATE_LEFT_TILED);

// Clamped to at least 1 so that every division by the scale stays defined.
int scale_of(GtkWindow* window) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

// Four quarter arcs go clockwise from the top-right corner, and cairo joins them with the straight
// sides.
void rounded_rectangle_path(cairo_t* cr, const GdkRectangle& r, double radius) {
  const double x = r.x, y = r.y, w = r.width, h = r.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Sides and corners share these stops, so their gradients meet without a seam.
void add_shadow_stops(cairo_pattern_t* pattern) {
  for (const ShadowStop& stop : shadow_stops()) {
    cairo_pattern_add_color_stop_rgba(pattern, stop.offset, 0, 0, 0, stop.opacity);
  }
}

// One straight side of the shadow: opaque at (x0, y0), gone at (x1, y1), over the rectangle.
void fill_side(cairo_t* cr, double x0, double y0, double x1, double y1, double x, double y,
               double w, double h) {
  // A side can be empty, for example when the radius takes the whole edge and w - 2r is 0.
  if (w <= 0 || h <= 0) return;
  CairoPatternPtr pattern(cairo_pattern_create_linear(x0, y0, x1, y1));
  add_shadow_stops(pattern.get());
  cairo_set_source(cr, pattern.get());
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// One corner of the shadow: around the corner's circle of `radius` centred at (cx, cy), over the
// square of the corner's quadrant whose outer corner is (ox, oy).
void fill_corner(cairo_t* cr, double cx, double cy, double radius, double ox, double oy) {
  // The ring starts at the corner's circle and ends kShadowReach further out, the same fade as the
  // straight sides; PAD gives the inside of the circle the first stop's colour.
  CairoPatternPtr pattern(
      cairo_pattern_create_radial(cx, cy, radius, cx, cy, radius + kShadowReach));
  add_shadow_stops(pattern.get());
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern.get());
  // min and abs let one call cover every quadrant, whichever side of the centre the outer corner
  // lies.
  cairo_rectangle(cr, std::min(cx, ox), std::min(cy, oy), std::abs(ox - cx), std::abs(oy - cy));
  cairo_fill(cr);
}

// Edges count as inside, so a clip equal to the outer rectangle passes.
bool inside(const GdkRectangle& inner, const GdkRectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

// Physical rectangles become logical pixels, rounded outward so that each pixel any of them
// touches is kept. For example, at scale 2 a rectangle at x 3 with width 4 gives left floor(1.5)=1
// and right ceil(3.5)=4, a width of 3. offset moves the result past the margin, and rectangles
// that shrink to nothing are skipped.
CairoRegionPtr shape_region(const WindowShape& shape, int scale, int offset) {
  const double s = std::max(1, scale);
  CairoRegionPtr region(cairo_region_create());
  for (const auto& r : shape.rects) {
    const int left = static_cast<int>(std::floor(r.position.x / s));
    const int top = static_cast<int>(std::floor(r.position.y / s));
    const int right = static_cast<int>(
        std::ceil((r.position.x + static_cast<double>(r.size.width)) / s));
    const int bottom = static_cast<int>(
        std::ceil((r.position.y + static_cast<double>(r.size.height)) / s));
    const cairo_rectangle_int_t rect{left + offset, top + offset, right - left, bottom - top};
    if (rect.width > 0 && rect.height > 0) cairo_region_union_rectangle(region.get(), &rect);
  }
  return region;
}

// The RGBA visual is chosen when the screen has one, because composited() compares against it
// later. Before realize there is no GdkWindow, so the last call only sets the contents' margins
// and the minimum size.
WindowBorder::WindowBorder(GtkWindow* window, GtkWidget* contents, const WindowSettings& settings)
    : window_(window),
      contents_(contents),
      screen_(gtk_widget_get_screen(GTK_WIDGET(window))),
      min_size_(settings.min_inner_size),
      wants_shadow_(settings.shadow == Toggle::On) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (GdkVisual* alpha = gdk_screen_get_rgba_visual(screen_)) gtk_widget_set_visual(widget, alpha);
  gtk_widget_set_app_paintable(widget, TRUE);
  g_signal_connect_after(widget, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect_after(widget, "size-allocate", G_CALLBACK(on_size_allocate), this);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(widget, "draw", G_CALLBACK(on_draw_below), this);
  g_signal_connect_after(widget, "draw", G_CALLBACK(on_draw_above), this);
  g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
  apply_margin(wanted_margin(), Contents::FollowMargin);
}

// The screen's handler is given this border, so it is removed before the border goes away.
WindowBorder::~WindowBorder() { g_signal_handlers_disconnect_by_data(screen_, this); }

void WindowBorder::set_shape(std::optional<WindowShape> shape) {
  // An equal shape changes nothing and costs no redraw.
  if (shape == shape_) return;
  shape_ = std::move(shape);
  apply_outline();
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

// ---- what the frame should be ----

bool WindowBorder::composited() const {
  // The margin and the cut corners can be see-through only when the RGBA visual is in use and a
  // compositor is running.
  return gtk_widget_get_visual(GTK_WIDGET(window_)) == gdk_screen_get_rgba_visual(screen_) &&
         gdk_screen_is_composited(screen_);
}

bool WindowBorder::fills() const { return (state_ & kFillingStates) != 0; }

bool WindowBorder::square() const { return fills() || tile_; }

// Only where the display tells where windows are; the contents, without the margin, are what the
// window manager placed.
bool WindowBorder::placed_as_tile() const {
  // When the window fills, tile placement does not matter, because square() is already true.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr || fills() || !display_places_windows(gdk_window_get_display(gdk)))
    return false;
  const std::optional<Monitor> monitor = monitor_of(gdk);
  if (!monitor) return false;
  ScreenRect contents{};
  gdk_window_get_origin(gdk, &contents.x, &contents.y);
  contents.x += margin_;
  contents.y += margin_;
  // The window's size holds the margin on both sides.
  contents.width = gdk_window_get_width(gdk) - 2 * margin_;
  contents.height = gdk_window_get_height(gdk) - 2 * margin_;
  return tiled_in(contents, monitor->work_area);
}

int WindowBorder::wanted_margin() const {
  // Once the window fills the screen, or the shadow cannot be seen, the margin is not kept.
  return composited() && wants_shadow_ && !fills() ? kShadowMargin : kNoMargin;
}

// Maximised, fullscreen and tiled windows keep their full rectangle whatever outline they have.
const WindowShape* WindowBorder::outline() const {
  // Null means no cutting at all.
  return shape_ && !square() ? &*shape_ : nullptr;
}

void WindowBorder::update(Contents contents) {
  apply_margin(wanted_margin(), contents);
  apply_outline();
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

// ---- applying it ----

void WindowBorder::apply_margin(int margin, Contents contents) {
  const int old = margin_;
  margin_ = margin;
  gtk_widget_set_margin_start(contents_, margin);
  gtk_widget_set_margin_end(contents_, margin);
  gtk_widget_set_margin_top(contents_, margin);
  gtk_widget_set_margin_bottom(contents_, margin);
  // The minimum size depends on margin_, so it comes after margin_ is set.
  apply_min_size();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Before realize this stops here; on_realize sets the shadow width later.
  if (gdk == nullptr) return;
  // Tells the window manager (and on Wayland the compositor) where the window itself lies.
  gdk_window_set_shadow_width(gdk, margin, margin, margin, margin);
  if (contents == Contents::KeepSize && margin != old && !fills()) {
    // The contents stay where they are and as large as they were.
    const int grow = margin - old;
    // For example, a margin going from 0 to 20 moves the window by -20 on each axis and grows it
    // by 40 on each side's length.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &width, &height);
    gtk_window_move(window_, x - grow, y - grow);
    gtk_window_resize(window_, width + 2 * grow, height + 2 * grow);
  }
}

// The hint covers the margin as well: a minimum of 400 by 300 with a margin of 20 becomes 440 by
// 340.
void WindowBorder::apply_min_size() {
  if (!min_size_) return;
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(std::lround(min_size_->width)) + 2 * margin_;
  geometry.min_height = static_cast<int>(std::lround(min_size_->height)) + 2 * margin_;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

void WindowBorder::apply_outline() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return;
  const int scale = scale_of(window_);
  const WindowShape* shape = outline();
  // Without compositing the outline has to be a real window shape with hard edges, and input
  // covers the whole window.
  if (!composited()) {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    gdk_window_shape_combine_region(
        gdk, shape != nullptr ? shape_region(*shape, scale, 0).get() : nullptr, 0, 0);
    return;
  }
  // Composited: the corners are made transparent when painted; clicks on them and on the margin
  // reach what lies below.
  gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
  // When nothing is cut and there is no margin, the whole window takes input again.
  if (shape == nullptr && margin_ == kNoMargin) {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    return;
  }
  const GdkRectangle contents = contents_rect();
  // With an outline, input follows it shifted past the margin; without one, only the contents
  // rectangle takes input, so clicks on the margin pass through.
  CairoRegionPtr input = shape != nullptr
                             ? shape_region(*shape, scale, margin_)
                             : CairoRegionPtr(cairo_region_create_rectangle(&contents));
  gdk_window_input_shape_combine_region(gdk, input.get(), 0, 0);
}

GdkRectangle WindowBorder::contents_rect() const {
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(window_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(window_));
  // Clamped so that a window smaller than twice the margin gives an empty rectangle, not a
  // negative one.
  return {margin_, margin_, std::max(0, width - 2 * margin_), std::max(0, height - 2 * margin_)};
}

// The smooth outline's corner radius in logical pixels; 0 for square corners.
double WindowBorder::corner_radius() const {
  const WindowShape* shape = outline();
  if (shape == nullptr || shape->corner_ellipse <= 0) return 0;
  // corner_ellipse is a diameter in physical pixels: 16 at scale 2 gives a radius of 4 logical
  // pixels.
  return shape->corner_ellipse / 2.0 / scale_of(window_);
}

// ---- painting ----

void WindowBorder::paint_background(cairo_t* cr) {
  cairo_save(cr);
  // SOURCE with full transparency clears every pixel, the margin included, because the window is
  // app-paintable.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  const GdkRectangle contents = contents_rect();
  gtk_render_background(gtk_widget_get_style_context(GTK_WIDGET(window_)), cr, contents.x,
                        contents.y, contents.width, contents.height);
}

// Everything of the contents outside their outline becomes transparent: smoothly along the
// rounded corners, pixel for pixel for any other outline.
void WindowBorder::blend_corners(cairo_t* cr, const GdkRectangle& contents, double radius) {
  cairo_save(cr);
  // DEST_OUT with alpha 1 erases whatever lies under the filled area.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  if (radius > 0) {
    // Even-odd filling of the rectangle and the rounded path together covers only the four pieces
    // outside the arcs.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    gdk_cairo_rectangle(cr, &contents);
    rounded_rectangle_path(cr, contents, radius);
  } else {
    // Any other outline: the contents minus the outline's region, pixel for pixel.
    CairoRegionPtr outside(cairo_region_create_rectangle(&contents));
    cairo_region_subtract(outside.get(),
                          shape_region(*outline(), scale_of(window_), margin_).get());
    gdk_cairo_region(cr, outside.get());
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// The shadow goes under whatever is already painted: the margin and the blended corners.
void WindowBorder::paint_shadow(cairo_t* cr, const GdkRectangle& contents, double radius) {
  // The shadow is moved down by kShadowDrop, so it shows more below the window.
  const double x = contents.x, y = contents.y + kShadowDrop, w = contents.width,
               h = contents.height;
  // The radius is clamped to half the width and height so that no rectangle below gets a negative
  // size.
  const double r = std::min({radius, w / 2, h / 2}), reach = kShadowReach;
  cairo_save(cr);
  // DEST_OVER paints only where pixels are not already opaque, so the shadow lands under the
  // window.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  // Under the window itself, where the drop shows below its bottom edge; the corners' squares
  // are the corner gradients'.
  cairo_set_source_rgba(cr, 0, 0, 0, kShadowOpacity);
  // A cross of three rectangles; each corner square is left to its radial gradient.
  cairo_rectangle(cr, x + r, y, w - 2 * r, h);
  cairo_rectangle(cr, x, y + r, r, h - 2 * r);
  cairo_rectangle(cr, x + w - r, y + r, r, h - 2 * r);
  cairo_fill(cr);
  // Each side's gradient runs along one axis only, so the other coordinate of its ends can be 0.
  fill_side(cr, 0, y, 0, y - reach, x + r, y - reach, w - 2 * r, reach);
  fill_side(cr, 0, y + h, 0, y + h + reach, x + r, y + h, w - 2 * r, reach);
  fill_side(cr, x, 0, x - reach, 0, x - reach, y + r, reach, h - 2 * r);
  fill_side(cr, x + w, 0, x + w + reach, 0, x + w, y + r, reach, h - 2 * r);
  fill_corner(cr, x + r, y + r, r, x - reach, y - reach);
  fill_corner(cr, x + w - r, y + r, r, x + w + reach, y - reach);
  fill_corner(cr, x + r, y + h - r, r, x - reach, y + h + reach);
  fill_corner(cr, x + w - r, y + h - r, r, x + w + reach, y + h + reach);
  cairo_restore(cr);
}

// ---- signals ----

void WindowBorder::on_realize(GtkWidget*, gpointer self) {
  auto& frame = *static_cast<WindowBorder*>(self);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(frame.window_));
  // Now that the GdkWindow exists, the shadow width set earlier in apply_margin can be given to
  // it.
  gdk_window_set_shadow_width(gdk, frame.margin_, frame.margin_, frame.margin_, frame.margin_);
  frame.update(Contents::FollowMargin);
}

// The toolkit sets the window's input region afresh whenever it lays the window out.
void WindowBorder::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
  static_cast<WindowBorder*>(self)->apply_outline();
}

gboolean WindowBorder::on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self) {
  auto& frame = *static_cast<WindowBorder*>(self);
  // Filling is read before state_ changes, because only a change in filling changes the margin.
  const bool filled = frame.fills();
  frame.state_ = desktop_state(gtk_widget_get_display(widget), event->new_window_state);
  // The window manager has sized the window for its new state: the contents take what is left.
  if (filled != frame.fills()) frame.update(Contents::FollowMargin);
  return FALSE;
}

// Window managers that tile by placing the window say nothing else about it.
gboolean WindowBorder::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto& frame = *static_cast<WindowBorder*>(self);
  // This changes only the corners and the shadow, not the margin, so the outline is enough.
  const bool tile = frame.placed_as_tile();
  if (tile != frame.tile_) {
    frame.tile_ = tile;
    frame.apply_outline();
    gtk_widget_queue_draw(GTK_WIDGET(frame.window_));
  }
  return FALSE;
}

void WindowBorder::on_composited_changed(GdkScreen*, gpointer self) {
  // KeepSize keeps the contents in place and at their size while a margin appears or disappears.
  static_cast<WindowBorder*>(self)->update(Contents::KeepSize);
}

gboolean WindowBorder::on_draw_below(GtkWidget*, cairo_t* cr, gpointer self) {
  static_cast<WindowBorder*>(self)->paint_background(cr);
  return FALSE;
}

gboolean WindowBorder::on_draw_above(GtkWidget*, cairo_t* cr, gpointer self) {
  auto& frame = *static_cast<WindowBorder*>(self);
  // Without compositing the window shape has already cut the outline, and no shadow is shown.
  if (!frame.composited()) return FALSE;
  const GdkRectangle contents = frame.contents_rect();
  const double radius = frame.corner_radius();
  // Most redraws are of a web view's inside, away from the corners and the margin.
  const int corner = static_cast<int>(std::ceil(radius));
  const GdkRectangle untouched{contents.x + corner, contents.y + corner,
                               contents.width - 2 * corner, contents.height - 2 * corner};
  GdkRectangle clip{};
  if (gdk_cairo_get_clip_rectangle(cr, &clip) && inside(clip, untouched)) return FALSE;
  if (frame.outline() != nullptr) frame.blend_corners(cr, contents, radius);
  // A tile keeps its margin but shows no shadow.
  if (frame.margin_ > kNoMargin && !frame.tile_) frame.paint_shadow(cr, contents, radius);
  return FALSE;
}

}  // namespace kelvaro::framework::gtk
