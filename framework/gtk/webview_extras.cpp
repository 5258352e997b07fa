#include "framework/gtk/webview_extras.h"

#include <optional>
#include <string>

#include "framework/gtk/gtk_app.h"
#include "framework/gtk/key_layouts.h"
#include "framework/gtk/notifications.h"
#include "framework/gtk/page_dialogs.h"
#include "framework/gtk/permission_text.h"
#include "framework/gtk/questions.h"
#include "framework/gtk/zoom_steps.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kExtrasKey = "kelvaro-webview-extras";
constexpr const char* kPendingKey = "kelvaro-permission";

struct Press {
  guint button = GDK_BUTTON_PRIMARY;
  guint32 time = GDK_CURRENT_TIME;
  int x_root = 0, y_root = 0;
};

struct WebviewExtras {
  WheelSteps wheel;
  std::optional<Press> last_press;  // the last left press, for a move a drag region asks for
};

WebviewExtras* extras_of(WebKitWebView* view) {
  return view == nullptr ? nullptr
                         : static_cast<WebviewExtras*>(g_object_get_data(G_OBJECT(view), kExtrasKey));
}

void delete_extras(gpointer data) { delete static_cast<WebviewExtras*>(data); }

// ---- zoom ----

enum class ZoomKey : std::uint8_t { In, Out, Reset };

std::optional<ZoomKey> zoom_key_of(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: return ZoomKey::In;
    case GDK_KEY_minus: case GDK_KEY_underscore: case GDK_KEY_KP_Subtract: return ZoomKey::Out;
    case GDK_KEY_0: case GDK_KEY_KP_0: return ZoomKey::Reset;
    default: return std::nullopt;
  }
}

// The key as typed, or as it sits on each layout in turn: with a Persian layout active the same
// keys still zoom.
std::optional<ZoomKey> zoom_key(const GdkEventKey& event) {
  for (guint keyval : read_key(event).keyvals) {
    if (auto key = zoom_key_of(keyval)) return key;
  }
  return std::nullopt;
}

void step_zoom(WebKitWebView* view, int steps) {
  double level = webkit_web_view_get_zoom_level(view);
  for (; steps < 0; ++steps) level = zoom_in(level);
  for (; steps > 0; --steps) level = zoom_out(level);
  webkit_web_view_set_zoom_level(view, level);
}

bool only_control(guint state) {
  const guint mods = state & gtk_accelerator_get_default_mod_mask();
  return (mods & GDK_CONTROL_MASK) != 0 && (mods & (GDK_MOD1_MASK | GDK_SUPER_MASK)) == 0;
}

gboolean on_zoom_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  if (!only_control(event->state)) return FALSE;
  const auto key = zoom_key(*event);
  if (!key) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  switch (*key) {
    case ZoomKey::In: step_zoom(view, -1); break;
    case ZoomKey::Out: step_zoom(view, 1); break;
    case ZoomKey::Reset: webkit_web_view_set_zoom_level(view, kZoomReset); break;
  }
  return TRUE;
}

gboolean on_zoom_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
  if (!only_control(event->state)) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto* extras = extras_of(view);
  switch (event->direction) {
    case GDK_SCROLL_UP: step_zoom(view, -1); break;
    case GDK_SCROLL_DOWN: step_zoom(view, 1); break;
    case GDK_SCROLL_SMOOTH:
      if (extras != nullptr) step_zoom(view, extras->wheel.add(event->delta_y));
      break;
    default: break;
  }
  return TRUE;  // a Ctrl turn of the wheel never scrolls the page
}

// ---- presses ----

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    if (auto* extras = extras_of(WEBKIT_WEB_VIEW(widget))) extras->last_press = Press{event->button, event->time, static_cast<int>(event->x_root), static_cast<int>(event->y_root)};
  }
  return FALSE;  // the page gets the press as always
}

// ---- the permission prompt ----

// The request, held until the user answers; refused when the prompt goes without an answer.
// A deliberate answer is handed to `chosen` (when given), so it can be remembered.
class PendingPermission {
 public:
  using Chosen = std::function<void(PermissionAnswer)>;
  PendingPermission(WebKitPermissionRequest* request, Chosen chosen)
      : request_(retain(request)), chosen_(std::move(chosen)) {}
  ~PendingPermission() { answer(PermissionAnswer::Deny); }
  PendingPermission(const PendingPermission&) = delete;
  PendingPermission& operator=(const PendingPermission&) = delete;

  void choose(PermissionAnswer choice) {
    if (request_ && chosen_) chosen_(choice);
    answer(choice);
  }

  void answer(PermissionAnswer choice) {
    if (!request_) return;
    if (choice == PermissionAnswer::Allow) {
      webkit_permission_request_allow(request_.get());
    } else {
      webkit_permission_request_deny(request_.get());
    }
    request_.reset();
  }

 private:
  GObjectPtr<WebKitPermissionRequest> request_;
  Chosen chosen_;
};

void delete_pending(gpointer data) { delete static_cast<PendingPermission*>(data); }

void on_prompt_response(GtkDialog* dialog, gint response, gpointer) {
  auto* pending = static_cast<PendingPermission*>(g_object_get_data(G_OBJECT(dialog), kPendingKey));
  // Allow and the refusing button are choices; a prompt closed or escaped only refuses this once.
  if (pending != nullptr && response == GTK_RESPONSE_ACCEPT) {
    pending->choose(PermissionAnswer::Allow);
  } else if (pending != nullptr && response == GTK_RESPONSE_REJECT) {
    pending->choose(PermissionAnswer::Deny);
  } else if (pending != nullptr) {
    pending->answer(PermissionAnswer::Deny);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

std::string site_of(const WebviewHost& host) {
  if (host.committed_url.empty()) return {};
  const char* uri = host.committed_url.c_str();
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  GCharPtr text(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  return text ? text.get() : uri;
}

void attach_webview_extras(WebviewHost& host) {
  WebKitWebView* view = host.view;
  g_object_set_data_full(G_OBJECT(view), kExtrasKey, new WebviewExtras, delete_extras);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
  if (host.description.zoom == Toggle::On) {
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_zoom_key), nullptr);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_zoom_scroll), nullptr);
  }
}

void enable_media_capture(WebKitSettings* settings) {
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  // Stand-in camera and microphone for machines without any, such as a test display.
  if (g_getenv("KELVARO_FAKE_CAPTURE_DEVICES") != nullptr) {
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  }
}

void begin_window_move(WebviewHost& host, GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  GdkModifierType buttons{};
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window)));
  gdk_window_get_device_position(root, pointer, &x, &y, &buttons);
  const auto* extras = extras_of(host.view);
  Press press = extras != nullptr && extras->last_press ? *extras->last_press : Press{};
  // While the press that asked for the move is still held, the window keeps to the pointer where
  // it was pressed; otherwise (a press long gone) it starts from where the pointer is.
  if (!extras || !extras->last_press || (buttons & GDK_BUTTON1_MASK) == 0) {
    press.x_root = x;
    press.y_root = y;
  }
  gtk_window_begin_move_drag(window, static_cast<gint>(press.button), press.x_root, press.y_root,
                             press.time);
}

void ask_permission(WebviewHost& host, WebKitPermissionRequest* request, PermissionKind kind) {
  const std::string site = site_of(host);
  PendingPermission::Chosen remember;
  if (kind == PermissionKind::Notifications) {
    // The user answers about a site's notifications once a run.
    if (auto choice = notification_choice(host.view, site)) {
      PendingPermission(request, nullptr).answer(*choice);
      return;
    }
    remember = [view = host.view, site](PermissionAnswer choice) {
      remember_notification_choice(view, site, choice);
    };
  }
  const auto question = permission_question(site, kind);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(host.view));
  if (!question || !GTK_IS_WINDOW(toplevel)) {
    webkit_permission_request_deny(request);
    return;
  }
  GtkWidget* dialog = new_question(
      GTK_WINDOW(toplevel), {kPermissionTitle, *question, kPermissionDeny, kPermissionAllow});
  // Destroying the dialog without an answer (its window closed) refuses the request.
  g_object_set_data_full(G_OBJECT(dialog), kPendingKey, new PendingPermission(request, std::move(remember)), delete_pending);
  g_signal_connect(dialog, "response", G_CALLBACK(on_prompt_response), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kelvaro::framework::gtk
