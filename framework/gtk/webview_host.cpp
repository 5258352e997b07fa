// Web views on WebKitGTK: how one is built into its window, how its signals reach the
// application, and the App's queries and changes of web views.
#include "framework/gtk/webview_host.h"

#include <cmath>

#include "framework/gtk/bridge.h"
#include "framework/gtk/downloads.h"
#include "framework/gtk/drag_regions.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/media_capture.h"
#include "framework/gtk/navigation_guard.h"
#include "framework/gtk/notifications.h"
#include "framework/gtk/page_dialogs.h"
#include "framework/gtk/page_files.h"
#include "framework/gtk/page_keys.h"
#include "framework/gtk/page_loads.h"
#include "framework/gtk/permission_prompt.h"
#include "framework/gtk/window_drag.h"
#include "framework/gtk/writing.h"
#include "framework/gtk/zoom_input.h"

namespace kelvaro::framework::gtk {

namespace {

int to_int(double value) { return static_cast<int>(std::lround(value)); }

GdkRGBA to_gdk(const Rgba& colour) {
  return {colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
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
    if (webkit_user_media_permission_is_for_display_device(media))
      return PermissionKind::DisplayCapture;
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

GObjectPtr<WebKitSettings> settings_for(const WebviewDescription& description) {
  auto settings = adopt(webkit_settings_new());
  WebKitSettings* s = settings.get();
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
  if (description.kind == WebviewKind::Page) {
    enable_media_capture(s, description.stand_in_capture_devices);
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

// ---- building a web view ----

Status label_free_for_webview(const std::string& label, bool taken) {
  if (label.empty()) return make_error("a web view needs a label");
  if (taken) return make_error("a web view labelled " + label + " exists already");
  return {};
}

std::unique_ptr<WebviewHost> new_webview_host(GtkApp& app, const WindowHost& window,
                                              WebviewDescription description) {
  auto host = std::make_unique<WebviewHost>();
  host->app = &app;
  host->name = description.label;
  host->window = window.label;
  host->description = std::move(description);
  return host;
}

// The content manager with the scripts every document starts with (the bridge, the drag regions,
// the description's own) and the bridge's channel back.
void add_content_manager(WebviewHost& host, const std::string& bridge_key) {
  host.content = adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = host.content.get();
  auto add_script = [content](const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_script(bridge_key));
  add_script(drag_region_script());
  if (host.description.injected_script) add_script(*host.description.injected_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeChannel,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bridge",
                   G_CALLBACK(on_bridge_message), &host);
}

// The engine's web view, in the process of `related`, or else in a new one of `context`.
WebKitWebView* new_engine_view(WebviewHost& host, WebKitWebView* related, WebKitWebContext* context,
                               WebKitSettings* settings) {
  GtkWidget* widget = nullptr;
  if (related != nullptr) {
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                     "user-content-manager", host.content.get(), "settings",
                                     settings, nullptr));
  } else {
    widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                     "user-content-manager", host.content.get(), "settings",
                                     settings, nullptr));
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  host.view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&host.view));
  if (host.description.background) {
    const GdkRGBA colour = to_gdk(*host.description.background);
    webkit_web_view_set_background_color(view, &colour);
  }
  return view;
}

void connect_webview_signals(WebviewHost& host) {
  WebKitWebView* view = host.view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &host);
  g_signal_connect(view, "close", G_CALLBACK(on_close), &host);
  follow_page_loads(host);
  follow_web_process(host);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), &host);
  if (host.description.on_permission) {
    show_page_notifications(host);
  } else {
    refuse_page_notifications(view, host.content.get());
  }
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), &host);
}

void put_in_layout(GtkLayout* layout, WebKitWebView* view, LogicalBounds bounds) {
  GtkWidget* widget = GTK_WIDGET(view);
  gtk_widget_set_size_request(widget, to_int(bounds.size.width), to_int(bounds.size.height));
  gtk_layout_put(layout, widget, to_int(bounds.position.x), to_int(bounds.position.y));
}

// The keyboard as the description says; only a page takes drops: a title bar or a dialog shows
// its own page and nothing dropped on it.
void limit_input(const WebviewHost& host) {
  GtkWidget* widget = GTK_WIDGET(host.view);
  if (host.description.keyboard == Toggle::Off) gtk_widget_set_can_focus(widget, FALSE);
  if (host.description.kind != WebviewKind::Page) gtk_drag_dest_unset(widget);
}

// What the framework adds to its web views, and to pages the browser's keys, files and writing.
void attach_features(WebviewHost& host) {
  if (host.description.on_navigation || host.description.on_new_window) track_user_input(host);
  attach_zoom_input(host);
  remember_presses(host.view);
  attach_page_dialogs(host);
  if (host.description.kind == WebviewKind::Page) {
    attach_page_keys(host);
    attach_page_files(host);
    attach_writing(host);
  }
}

}  // namespace

// ---- the host ----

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
  if (view != nullptr)
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view), agent.c_str());
}

void WebviewHost::on_load_failed(LoadFailedCallback callback) {
  load_failed.push_back(std::move(callback));
}

std::string site_of(const WebviewHost& host) {
  if (host.committed_url.empty()) return {};
  const char* uri = host.committed_url.c_str();
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  GCharPtr text(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  return text ? text.get() : uri;
}

// ---- building ----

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
    if (opener == nullptr)
      return make_error("no web view labelled " + *description.opener + " opens this one");
    return opener->view;
  }
  // The title bars and dialogs of all windows share one light web process; a page never does.
  if (description.kind == WebviewKind::LightLocal)
    return running_view(WebviewKind::LightLocal, nullptr);
  return static_cast<WebKitWebView*>(nullptr);
}

Result<WebKitWebView*> GtkApp::create_webview(WindowHost& window, WebviewDescription description,
                                              LogicalBounds bounds) {
  const Status free = label_free_for_webview(description.label,
                                             webviews_.contains(description.label));
  if (!free) return free.error();
  if (auto* kept = reuse_webview(window, description, bounds)) return kept->view;
  auto related = related_view(description);
  if (!related) return related.error();
  // Inside the engine's request for a window from this web view's opener, the engine loads the
  // page into the web view it is given.
  const bool engine_loads = engine_opening_ && description.opener == engine_opening_->opener;
  auto host = new_webview_host(*this, window, std::move(description));
  WebKitWebView* view = build_view(*host, window.layout, bounds, related.value(),
                                   settings_for(host->description),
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
  add_content_manager(host, bridge_key_);
  WebKitWebView* view = new_engine_view(host, related, related == nullptr ? web_context() : nullptr,
                                        settings.get());
  connect_webview_signals(host);
  put_in_layout(layout, view, bounds);
  if (first_load == FirstLoad::ByEngine) {
    // The engine's page is made once its request has been answered.
    show_once_ready(view);
  } else {
    show_once_drawable(view, related);
  }
  limit_input(host);
  attach_features(host);
  return view;
}

Status GtkApp::add_child_webview(std::string_view window, WebviewDescription webview,
                                 LogicalBounds bounds) {
  return loop_.call([&]() -> Status {
    auto* host = find_window(window);
    if (host == nullptr) return not_found<WindowHost>(window);
    auto view = create_webview(*host, std::move(webview), bounds);
    if (!view) return view.error();
    return {};
  });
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
    if (given == nullptr && answer.decision == NewWindowDecision::Opened &&
        label == answer.webview) {
      given = GTK_WIDGET(host->view);
    } else {
      // Built, but not the one the engine gets.
      gtk_widget_show(GTK_WIDGET(host->view));
      load_first_address(*host);
    }
  }
  return given;
}

// ---- lookups ----

std::optional<std::string> GtkApp::get_webview(std::string_view label) {
  return loop_.call([&]() -> std::optional<std::string> {
    if (find_webview(label) == nullptr) return std::nullopt;
    return std::string(label);
  });
}

std::optional<std::string> GtkApp::get_webview_window(std::string_view label) {
  return loop_.call([&]() -> std::optional<std::string> {
    auto* webview = find_webview(label);
    if (webview == nullptr || webview->window != label) return std::nullopt;
    auto* window = find_window(webview->window);
    if (window == nullptr) return std::nullopt;
    for (const auto& other : window->webviews) {
      if (other != window->label) return std::nullopt;
    }
    return std::string(label);
  });
}

std::optional<std::string> GtkApp::window_of_webview(std::string_view webview) {
  return loop_.call([&]() -> std::optional<std::string> {
    auto* host = find_webview(webview);
    if (host == nullptr) return std::nullopt;
    return host->window;
  });
}

// ---- queries and changes ----

Result<std::string> GtkApp::webview_url(std::string_view webview) {
  return query<WebviewHost>(webview, [](WebviewHost& host) -> Result<std::string> {
    if (host.committed_url.empty())
      return make_error("web view " + host.name + " has no document yet");
    return host.committed_url;
  });
}

Status GtkApp::set_webview_bounds(std::string_view webview, PhysicalBounds bounds) {
  return change<WebviewHost>(webview, [this, bounds](WebviewHost& host) -> Status {
    auto* window = find_window(host.window);
    if (window == nullptr) return not_found<WindowHost>(host.window);
    // GTK places widgets in logical pixels: divide by the window's integer scale.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window->window)));
    GtkWidget* widget = GTK_WIDGET(host.view);
    gtk_layout_move(window->layout, widget, bounds.position.x / scale, bounds.position.y / scale);
    gtk_widget_set_size_request(widget, static_cast<int>(bounds.size.width) / scale,
                                static_cast<int>(bounds.size.height) / scale);
    return {};
  });
}

Status GtkApp::eval_in_webview(std::string_view webview, std::string script) {
  return change<WebviewHost>(webview, [script = std::move(script)](WebviewHost& host) {
    webkit_web_view_evaluate_javascript(host.view, script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

Status GtkApp::navigate_webview(std::string_view webview, std::string url) {
  return change<WebviewHost>(
      webview, [url = std::move(url)](WebviewHost& host) { load_for_program(host, url); });
}

Status GtkApp::reload_webview(std::string_view webview) {
  return change<WebviewHost>(webview, [](WebviewHost& host) { webkit_web_view_reload(host.view); });
}

Status GtkApp::with_platform_webview(std::string_view webview, WebviewTask task) {
  return change<WebviewHost>(webview,
                             [task = std::move(task)](WebviewHost& host) mutable { task(host); });
}

}  // namespace kelvaro::framework::gtk
