// Windows and web views on GTK: how they are made and how their signals reach the application.
#include <cmath>
#include <cstdio>

#include "framework/gtk/activation.h"
#include "framework/gtk/bridge.h"
#include "framework/gtk/display_kind.h"
#include "framework/gtk/downloads.h"
#include "framework/gtk/drag_regions.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/monitors.h"
#include "framework/gtk/navigation_guard.h"
#include "framework/gtk/notifications.h"
#include "framework/gtk/page_dialogs.h"
#include "framework/gtk/page_files.h"
#include "framework/gtk/page_keys.h"
#include "framework/gtk/page_loads.h"
#include "framework/gtk/placement.h"
#include "framework/gtk/print_to_file.h"
#include "framework/gtk/process_recovery.h"
#include "framework/gtk/webview_extras.h"
#include "framework/gtk/window_extras.h"
#include "framework/gtk/writing.h"

namespace kelvaro::framework::gtk {

namespace {

int to_int(double value) { return static_cast<int>(std::lround(value)); }

Error no_window_error(std::string_view label) {
  return make_error("no window labelled " + std::string(label));
}

GdkRGBA to_gdk(const Rgba& colour) {
  return {colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
}

// ---- placing a new window ----

// Its size held inside the work area of the monitor it opens on, never below its minimum, and
// where the display lets us place windows, the place asked for or the middle of that work area.
// Sizes and places are of the contents; the frame's margin goes around them.
void place_new_window(WindowHost& host) {
  GtkWindow* window = host.window;
  const WindowSettings& settings = host.settings;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  const int margin = content_margin(window);
  ScreenSize size{to_int(settings.inner_size.width), to_int(settings.inner_size.height)};
  const ScreenSize minimum = settings.min_inner_size
                                 ? ScreenSize{to_int(settings.min_inner_size->width), to_int(settings.min_inner_size->height)}
                                 : ScreenSize{1, 1};
  std::optional<Monitor> monitor;
  if (settings.position) {
    monitor = monitor_showing(display, {to_int(settings.position->x), to_int(settings.position->y), size.width,
                                        size.height});
  }
  if (!monitor) monitor = primary_monitor(display);
  if (monitor) size = fit_size(size, monitor->work_area, minimum);
  gtk_window_set_default_size(window, size.width + 2 * margin, size.height + 2 * margin);
  ScreenRect place{0, 0, size.width, size.height};
  if (settings.position) {
    place = {to_int(settings.position->x), to_int(settings.position->y), size.width, size.height};
  } else if (monitor) {
    place = centre_in(size, monitor->work_area);
  }
  host.placed = {place.x, place.y, place.width, place.height};

  if (!display_places_windows(display)) {
    // The compositor places windows, an owned one over its owner; asking the toolkit to centre
    // would only have it look for a pointer that a desktop may not have.
    return;
  }
  if (settings.position || monitor) {
    gtk_window_move(window, place.x - margin, place.y - margin);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
}

// ---- window signals ----

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  const int scale = gtk_widget_get_scale_factor(widget);
  const int margin = content_margin(host.window);
  int x = 0, y = 0;
  get_contents_position(host.window, &x, &y);
  const PhysicalSize size{static_cast<std::uint32_t>(std::max(0, (event->width - 2 * margin) * scale)),
                          static_cast<std::uint32_t>(std::max(0, (event->height - 2 * margin) * scale))};
  const PhysicalPosition position{x * scale, y * scale};
  GtkApp* app = host.app;
  const std::string label = host.label;
  const bool resized = host.last_size != size;
  const bool moved = host.last_position != position;
  host.last_size = size;
  host.last_position = position;
  if (resized) app->emit_window_event(host, {WindowEventKind::Resized, size, position, 1.0 * scale, Toggle::Off});
  if (auto* still = moved ? app->find_window_host(label) : nullptr) {
    app->emit_window_event(*still, {WindowEventKind::Moved, size, position, 1.0 * scale, Toggle::Off});
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  static_cast<WindowHost*>(data)->state = desktop_state(gtk_widget_get_display(widget), event->new_window_state);
  return FALSE;
}

// After the window's own handler, so its maximised and fullscreen answers are the new ones.
gboolean on_window_state_changed(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  constexpr int kShapeStates = GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED |
                               GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED |
                               GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_RIGHT_TILED |
                               GDK_WINDOW_STATE_BOTTOM_TILED | GDK_WINDOW_STATE_LEFT_TILED;
  if ((event->changed_mask & kShapeStates) == 0) return FALSE;
  auto& host = *static_cast<WindowHost*>(data);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(host.window));
  // The frame may have dropped or taken back its margin just now: the listeners lay the window out
  // at the contents' size as it is now, and the next configure event is judged against that.
  int width = 0, height = 0;
  get_contents_size(host.window, &width, &height);
  host.last_size = PhysicalSize{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
  host.app->emit_window_event(host, {WindowEventKind::StateChanged, *host.last_size,
                                     host.last_position.value_or(PhysicalPosition{}), 1.0 * scale, Toggle::Off});
  return FALSE;
}

void on_active(GObject*, GParamSpec*, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  const bool active = gtk_window_is_active(host.window) != FALSE;
  host.app->emit_window_event(host, {WindowEventKind::Focused, {}, {}, 1.0, active ? Toggle::On : Toggle::Off});
}

void on_scale(GObject*, GParamSpec*, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(host.window));
  host.app->emit_window_event(host, {WindowEventKind::ScaleChanged, {}, {}, scale, Toggle::Off});
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  GtkApp* app = host.app;
  const std::string label = host.label;
  app->emit_window_event(host, {WindowEventKind::CloseRequested, {}, {}, 1.0, Toggle::Off});
  // While the window still stands, before the toolkit takes it down.
  if (auto* still = app->find_window_host(label)) app->keep_reusable_webviews(*still);
  return FALSE;  // never prevented
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& host = *static_cast<WindowHost*>(data);
  GtkApp* app = host.app;
  const std::string label = host.label;
  host.window = nullptr;
  app->emit_window_event(host, {WindowEventKind::Destroyed, {}, {}, 1.0, Toggle::Off});
  app->forget_window(label);
}

void on_realize(GtkWidget* widget, gpointer data) {
  const auto& settings = static_cast<WindowHost*>(data)->settings;
  int functions = GDK_FUNC_ALL;
  if (settings.minimizable == Toggle::Off) functions |= GDK_FUNC_MINIMIZE;
  if (settings.maximizable == Toggle::Off) functions |= GDK_FUNC_MAXIMIZE;
  if (settings.resizable == Toggle::Off) functions |= GDK_FUNC_RESIZE;
  // With GDK_FUNC_ALL set, the other bits name the functions taken away.
  if (functions != GDK_FUNC_ALL) {
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
  }
}

// ---- web view signals ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Let the engine ask for a web view; the create signal then decides and opens nothing itself.
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return download_what_cannot_be_shown(host.description.kind,
                                         WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (host.description.kind == WebviewKind::Page && opens_in_new_window(navigation)) {
    // The page stays where it is; the link goes where the new-window hook sends it.
    webkit_policy_decision_ignore(decision);
    host.app->handle_new_window(host, request_of(host, navigation, RequestedFor::NewWindow),
                                NewWindowLoad::ByFramework);
    return TRUE;
  }
  bool proceed = true;
  switch (guard_navigation(host, navigation)) {
    case Guard::Admit: break;
    case Guard::Refuse: proceed = false; break;
    case Guard::AskHooks:
      if (host.description.on_navigation) {
        auto hook = host.description.on_navigation;
        proceed = hook(request_of(host, navigation, RequestedFor::Navigation)) ==
                  NavigationDecision::Proceed;
      }
      break;
  }
  if (proceed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  return host.app->handle_new_window(host, request_of(host, action, RequestedFor::NewWindow));
}

// A page's own script closes the window a page opened (window.close(), or the opener's close()
// of the window it holds); the engine asks only for windows that scripts may close.
void on_close(WebKitWebView*, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  if (!host.description.opener) return;
  // After the engine's signal has returned: the window takes the web view with it.
  EventLoop::post([app = host.app, window = host.window] { app->close_window(window).ignore(); });
}

void on_title(GObject* object, GParamSpec*, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  if (!host.description.on_title_changed) return;
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
  auto hook = host.description.on_title_changed;
  hook(host.name, title != nullptr ? title : "");
}

PermissionKind permission_kind(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::DisplayCapture;
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    if (video && audio) return PermissionKind::CameraAndMicrophone;
    if (video) return PermissionKind::Camera;
    if (audio) return PermissionKind::Microphone;
    return PermissionKind::Other;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  return PermissionKind::Other;
}

gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  if (!host.description.on_permission) return FALSE;
  auto hook = host.description.on_permission;
  const PermissionKind kind = permission_kind(request);
  switch (hook(host.name, kind)) {
    case PermissionAnswer::Allow: webkit_permission_request_allow(request); break;
    case PermissionAnswer::Default: ask_permission(host, request, kind); break;
    case PermissionAnswer::Deny: webkit_permission_request_deny(request); break;
  }
  return TRUE;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  host.app->handle_bridge_message(host, message, reply);
  return TRUE;
}

GObjectPtr<WebKitSettings> settings_for(WebviewKind kind) {
  auto settings = adopt(webkit_settings_new());
  WebKitSettings* s = settings.get();
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
  if (kind == WebviewKind::Page) {
    enable_media_capture(s);
    // Pages are drawn without accelerated compositing: a window then costs a small part of what
    // a composited one does (with software GL, several times less), and its page still gets
    // WebGL when it asks. All pages alike: a window a page opens starts in its opener's process,
    // and one drawn otherwise than its opener's pages brings that process down.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  } else {
    // A title bar or a dialog: the smallest process the engine can have.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_media(s, FALSE);
    webkit_settings_set_enable_media_stream(s, FALSE);
    webkit_settings_set_enable_webaudio(s, FALSE);
    webkit_settings_set_enable_webgl(s, FALSE);
    webkit_settings_set_enable_page_cache(s, FALSE);
  }
  return settings;
}

// A web view is drawn only once its web process has its page: the loop would otherwise wait
// (half a second) for a first drawing the process cannot make yet.
void show_once_ready(WebKitWebView* view) {
  g_signal_connect(view, "ready-to-show", G_CALLBACK(gtk_widget_show), nullptr);
}

void on_first_commit(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  gtk_widget_show(GTK_WIDGET(view));
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_commit), nullptr);
}

// A web view joining a running process is drawn once its page there has a document.
void show_once_drawable(WebKitWebView* view, WebKitWebView* related) {
  if (related == nullptr) {
    gtk_widget_show(GTK_WIDGET(view));
  } else {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_first_commit), nullptr);
  }
}

}  // namespace

// ---- the two hosts ----

WebviewHost::~WebviewHost() {
  if (view != nullptr) {
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
  if (content) g_signal_handlers_disconnect_by_data(content.get(), this);
}

std::string WebviewHost::user_agent() const {
  if (view == nullptr) return {};
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
  return agent != nullptr ? agent : "";
}

void WebviewHost::set_user_agent(const std::string& agent) {
  if (view != nullptr) webkit_settings_set_user_agent(webkit_web_view_get_settings(view), agent.c_str());
}

void WebviewHost::on_load_failed(LoadFailedCallback callback) {
  load_failed.push_back(std::move(callback));
}

WindowHost* GtkApp::find_window_host(std::string_view label) { return find_window(label); }

Status GtkApp::build_window_now(const WindowSettings& settings) {
  if (settings.label.empty()) return make_error("a window needs a label");
  if (find_window(settings.label) != nullptr) {
    return make_error("a window labelled " + settings.label + " exists already");
  }
  auto host = std::make_unique<WindowHost>();
  host->app = this;
  host->label = settings.label;
  host->settings = settings;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  host->window = window;
  gtk_window_set_title(window, settings.title.c_str());
  if (settings.min_inner_size && settings.decorations == Toggle::On) {
    // An undecorated window's frame adds its margin to the minimum.
    GdkGeometry geometry{};
    geometry.min_width = to_int(settings.min_inner_size->width);
    geometry.min_height = to_int(settings.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, settings.decorations == Toggle::On);
  gtk_window_set_resizable(window, settings.resizable == Toggle::On);
  if (settings.taskbar_entry == Toggle::Off) {
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }
  gtk_window_set_accept_focus(window, settings.takes_focus == Toggle::On);
  gtk_window_set_focus_on_map(window, settings.takes_focus == Toggle::On);
  if (settings.owner) {
    // An owned window is its owner's dialog: window managers place it over the owner and, unlike
    // a plain window without a taskbar entry, give it the focus when it appears. It is modal, as
    // the owner takes no input while it is open (GNOME's compositor centres only modal dialogs
    // over their owner); owner and dialog share a window group of their own, so that the other
    // windows go on taking input.
    if (auto* owner = find_window(*settings.owner)) {
      gtk_window_set_transient_for(window, owner->window);
      gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
      gtk_window_set_modal(window, TRUE);
      if (!gtk_window_has_group(owner->window)) {
        auto group = adopt(gtk_window_group_new());
        gtk_window_group_add_window(group.get(), owner->window);
      }
      gtk_window_group_add_window(gtk_window_get_group(owner->window), window);
    }
  }

  host->layout = GTK_LAYOUT(gtk_layout_new(nullptr, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host->layout));
  gtk_widget_show(GTK_WIDGET(host->layout));
  if (settings.background) {
    const auto& c = *settings.background;
    char css[160];
    std::snprintf(css, sizeof css, "window, layout { background-color: rgba(%u,%u,%u,%.4f); }",
                  unsigned{c.r}, unsigned{c.g}, unsigned{c.b}, c.a / 255.0);
    host->background = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(host->background.get(), css, -1, nullptr);
    for (GtkWidget* widget : {GTK_WIDGET(window), GTK_WIDGET(host->layout)}) {
      gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                     GTK_STYLE_PROVIDER(host->background.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
  }

  WindowHost* data = host.get();
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), data);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), data);
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(on_window_state_changed), data);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), data);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale), data);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), data);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), data);
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), data);
  attach_window_extras(*data);
  place_new_window(*data);
  windows_.emplace(settings.label, std::move(host));
  for (const auto& hook : window_built_) hook(*data);

  if (settings.visible == Toggle::On) reveal_window(*data);
  return {};
}

void GtkApp::reveal_window(WindowHost& host) {
  if (host.settings.takes_focus == Toggle::On) {
    present_window(host.window, std::nullopt);
  } else {
    gtk_widget_show(GTK_WIDGET(host.window));
  }
}

WebKitWebView* GtkApp::running_view(WebviewKind kind, const WebviewHost* besides) {
  for (const auto& [label, host] : webviews_) {
    if (host.get() != besides && host->description.kind == kind && host->view != nullptr &&
        !host->process_ends.ended()) {
      return host->view;
    }
  }
  return nullptr;
}

Result<WebKitWebView*> GtkApp::related_view(const WebviewDescription& description) {
  if (description.opener) {
    auto* opener = find_webview(*description.opener);
    if (opener == nullptr) return make_error("no web view labelled " + *description.opener + " opens this one");
    return opener->view;
  }
  // The title bars and dialogs of all windows share one light web process; a page never does.
  if (description.kind == WebviewKind::LightLocal) return running_view(WebviewKind::LightLocal, nullptr);
  return static_cast<WebKitWebView*>(nullptr);
}

Result<WebKitWebView*> GtkApp::create_webview(WindowHost& window, WebviewDescription description,
                                              LogicalBounds bounds) {
  if (description.label.empty()) return make_error("a web view needs a label");
  if (webviews_.contains(description.label)) {
    return make_error("a web view labelled " + description.label + " exists already");
  }
  if (auto* kept = reuse_webview(window, description, bounds)) return kept->view;
  auto related = related_view(description);
  if (!related) return related.error();
  auto host = std::make_unique<WebviewHost>();
  host->app = this;
  host->name = description.label;
  host->window = window.label;
  // Inside the engine's request for a window from this web view's opener, the engine loads the
  // page into the web view it is given.
  const bool engine_loads = engine_opening_ && description.opener == engine_opening_->opener;
  auto settings = settings_for(description.kind);
  host->description = std::move(description);
  WebKitWebView* view = build_view(*host, window.layout, bounds, related.value(), std::move(settings),
                                   engine_loads ? FirstLoad::ByEngine : FirstLoad::ByFramework);
  window.webviews.push_back(host->name);
  auto& placed = *webviews_.emplace(host->name, std::move(host)).first->second;
  if (engine_loads) {
    engine_opening_->built.push_back(placed.name);
  } else {
    load_first_address(placed);
  }
  return view;
}

WebKitWebView* GtkApp::build_view(WebviewHost& host, GtkLayout* layout, LogicalBounds bounds,
                                  WebKitWebView* related, GObjectPtr<WebKitSettings> settings,
                                  FirstLoad first_load) {
  const WebviewDescription& description = host.description;
  host.content = adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = host.content.get();
  auto add_script = [content](const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_script(bridge_key_));
  add_script(drag_region_script());
  if (description.injected_script) add_script(*description.injected_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bridge",
                   G_CALLBACK(on_bridge_message), &host);

  GtkWidget* widget = nullptr;
  if (related != nullptr) {
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                     "user-content-manager", content, "settings", settings.get(),
                                     nullptr));
  } else {
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(),
                                     "user-content-manager", content, "settings", settings.get(),
                                     nullptr));
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  host.view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&host.view));
  if (description.background) {
    const GdkRGBA colour = to_gdk(*description.background);
    webkit_web_view_set_background_color(view, &colour);
  }

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &host);
  g_signal_connect(view, "close", G_CALLBACK(on_close), &host);
  follow_page_loads(host);
  follow_web_process(host);
  if (description.kind == WebviewKind::Page) print_to_file_when_asked(view);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), &host);
  if (description.on_permission) {
    show_page_notifications(host);
  } else {
    refuse_page_notifications(view, content);
  }
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), &host);

  gtk_widget_set_size_request(widget, to_int(bounds.size.width), to_int(bounds.size.height));
  gtk_layout_put(layout, widget, to_int(bounds.position.x), to_int(bounds.position.y));
  if (first_load == FirstLoad::ByEngine) {
    // The engine's page is made once its request has been answered.
    show_once_ready(view);
  } else {
    show_once_drawable(view, related);
  }
  if (description.keyboard == Toggle::Off) gtk_widget_set_can_focus(widget, FALSE);
  // Only a page takes drops: a title bar or a dialog shows its own page and nothing dropped on it.
  if (description.kind != WebviewKind::Page) gtk_drag_dest_unset(widget);
  if (description.on_navigation || description.on_new_window) track_user_input(host);
  attach_webview_extras(host);
  attach_page_dialogs(host);
  if (description.kind == WebviewKind::Page) {
    attach_page_keys(host);
    attach_page_files(host);
    attach_writing(host);
  }
  return view;
}

void GtkApp::load_first_address(WebviewHost& host) {
  const std::string first = host.description.first_address.url();
  if (host.view != nullptr && !first.empty()) load_for_program(host, first);
}

GtkWidget* GtkApp::handle_new_window(WebviewHost& opener, NavigationRequest request,
                                     NewWindowLoad load) {
  if (!opener.description.on_new_window) return nullptr;
  auto hook = opener.description.on_new_window;
  if (load == NewWindowLoad::ByFramework) {
    // No engine waits for a web view: the window the hook builds loads its page by itself.
    hook(request);
    return nullptr;
  }
  // The hook builds the window now, on this thread; the web view it names goes to the engine,
  // which loads the page there. The asking web view may be gone once the hook has answered.
  auto outer = std::exchange(engine_opening_, EngineOpening{opener.name, {}});
  const NewWindowAnswer answer = hook(request);
  const EngineOpening opening = *std::exchange(engine_opening_, std::move(outer));
  GtkWidget* given = nullptr;
  for (const auto& label : opening.built) {
    auto* host = find_webview(label);
    if (host == nullptr) continue;
    if (given == nullptr && answer.decision == NewWindowDecision::Opened && label == answer.webview) {
      given = GTK_WIDGET(host->view);
    } else {
      // Built, but not the one the engine gets.
      gtk_widget_show(GTK_WIDGET(host->view));
      load_first_address(*host);
    }
  }
  return given;
}

// ---- the bridge ----

namespace {

// The engine's reply object, answered on the loop thread and released there.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}
  ~PendingReply() {
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const Reply& reply) {
    if (reply_ == nullptr) return;
    const std::string text = encode_reply(reply);
    auto value = adopt(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
    context_.reset();
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

Reply rejection(const std::string& text) {
  return {Reply::Kind::Rejected, nlohmann::json(text).dump()};
}

}  // namespace

void GtkApp::handle_bridge_message(WebviewHost& host, JSCValue* message,
                                   WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  GCharPtr text(jsc_value_to_string(message));
  auto call = parse_bridge_call(text ? text.get() : "");
  const std::string command = call ? call->command : std::string();
  auto channel = std::make_shared<AnswerChannel>(
      command,
      [this, pending](Reply answer) {
        loop_.dispatch([pending, answer = std::move(answer)] { pending->send(answer); });
      },
      &EventLoop::post);

  if (!call) {
    channel->settle(rejection("malformed call"));
    return;
  }
  // Who is calling comes first: only the top-level document knows the key, only the document
  // the web view shows now may call, and only while its web view is in a window (not kept aside).
  // A document on its way out (a new load pending or just committed) is judged by its own
  // address, never by the one that replaces it.
  if (call->key != bridge_key_ || call->document != host.committed_url || host.window.empty()) {
    channel->settle(rejection(refused_text(command)));
    return;
  }
  const CallSite site{command, host.name, host.window, host.committed_url};
  if (gate_.judge(site) == Verdict::Refused) {
    channel->settle(rejection(refused_text(command)));
    return;
  }
  if (command.starts_with(kFrameworkCommandPrefix)) {
    Status done = run_framework_command(host, command);
    channel->settle(done ? Reply{Reply::Kind::Resolved, "null"} : rejection(done.error().message));
    return;
  }
  if (!parts_.invoke) {
    channel->settle(rejection(not_found_text(command)));
    return;
  }
  // The handler may close the very window that called: nothing below touches the host.
  Invocation invocation{host.name, host.window, command, std::move(call->payload), Responder(channel)};
  if (parts_.invoke(std::move(invocation)) == Handling::NotHandled) {
    channel->settle(rejection(not_found_text(command)));
  }
}

Status GtkApp::run_framework_command(WebviewHost& host, std::string_view command) {
  auto* window = find_window(host.window);
  if (window == nullptr) return no_window_error(host.window);
  if (command == kDragCommand) {
    begin_window_move(host, window->window);
    return {};
  }
  if (command == kToggleMaximizeCommand) {
    if ((window->state & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
      gtk_window_unmaximize(window->window);
    } else {
      gtk_window_maximize(window->window);
    }
    return {};
  }
  return make_error(not_found_text(command));
}

}  // namespace kelvaro::framework::gtk
