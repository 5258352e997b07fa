/*
 * Sends desktop notifications through libnotify on a single worker thread and decides what web
 * views do with their pages' notifications. NotificationService::show queues a job that gives the
 * worker its own main context, starts the library, shows the notification, drains that context and
 * posts the outcome to the loop thread. Web views without a permission hook refuse and drop page
 * notifications. The others forward page notifications through GtkApp::show_notification and
 * answer permission queries from per-site choices kept on the engine's web context. The
 * DesktopNotifications plugin registers the service as app state, and show_notification needs that
 * state.
 */
#include "framework/gtk/notifications.h"

#include <libnotify/notify.h>

#include <map>

#include "framework/facilities.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/webview_host.h"

namespace kelvaro::framework::gtk {

// Touched only on the worker thread.
struct NotificationService::Shared {
  std::string app_name;
  std::string desktop_entry;
  // Set by the first job, so the context is made and pushed once for the one worker.
  bool started = false;
  // The library's bus signals are delivered here, never to the loop thread's context.
  GMainContext* context = nullptr;
};

namespace {

Status show_now(const std::string& title, const std::string& body,
                const std::string& desktop_entry) {
  // The icon argument is null, so the notification carries no icon.
  auto notification = adopt(notify_notification_new(title.c_str(), body.c_str(), nullptr));
  if (!desktop_entry.empty()) {
    // The hint is left out when the entry is empty. The plugin passes the application identifier
    // here.
    notify_notification_set_hint_string(notification.get(), "desktop-entry", desktop_entry.c_str());
  }
  GError* raw = nullptr;
  const gboolean shown = notify_notification_show(notification.get(), &raw);
  GErrorPtr error(raw);
  if (!shown) {
    // With no GError filled in, the failure is put down to a missing service.
    return make_error(std::string("the notification was not shown: ") +
                      (error ? error->message : "no notification service"));
  }
  return {};
}

}  // namespace

NotificationService::NotificationService(std::string app_name, std::string desktop_entry)
    : shared_(std::make_shared<Shared>()) {
  shared_->app_name = std::move(app_name);
  shared_->desktop_entry = std::move(desktop_entry);
}

void NotificationService::show(Notification notification) {
  // The job captures shared_ by value, so the state lives as long as any queued job does.
  worker_.submit([shared = shared_, notification = std::move(notification)]() mutable {
    if (!shared->started) {
      shared->context = g_main_context_new();
      // Pushed as the thread-default context so the library's bus signals attach here and not to
      // the loop thread's default. It is never popped, so it stays the default for every later job
      // on this worker.
      g_main_context_push_thread_default(shared->context);
      shared->started = true;
    }
    Status outcome;
    // notify_init is retried with each notification until it succeeds once.
    if (!notify_is_initted() && !notify_init(shared->app_name.c_str())) {
      outcome = make_error("the notification library could not start");
    } else {
      outcome = show_now(notification.title, notification.body, shared->desktop_entry);
    }
    // Whatever the library queued for its own context is of no use to us.
    while (g_main_context_iteration(shared->context, FALSE)) {
    }
    if (notification.on_outcome) {
      // on_outcome runs on the loop thread, with the outcome copied into the posted job.
      EventLoop::post([done = std::move(notification.on_outcome), outcome] { done(outcome); });
    } else {
      outcome.ignore("a desktop notification");
    }
  });
}

namespace {

gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Other permission kinds return FALSE, so later handlers or the engine decide them.
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean answer_query(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  if (g_strcmp0(webkit_permission_state_query_get_name(query), "notifications") != 0) return FALSE;
  webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

// Returning TRUE marks every page notification as handled, so none is shown.
gboolean drop_notification(WebKitWebView*, WebKitNotification*, gpointer) { return TRUE; }

// The engine forgets a refusal and keeps answering "default"; pages read the refusal instead.
constexpr const char* kPermissionScript =
    "if (typeof Notification === 'function') {"
    "  Object.defineProperty(Notification, 'permission', {get: () => 'denied'});"
    "}";

}  // namespace

void refuse_page_notifications(WebKitWebView* view, WebKitUserContentManager* content) {
  // Injected at document start in all frames, so it runs before any page script reads
  // Notification.permission.
  WebKitUserScript* script = webkit_user_script_new(
      kPermissionScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "permission-request", G_CALLBACK(refuse_permission), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(answer_query), nullptr);
  g_signal_connect(view, "show-notification", G_CALLBACK(drop_notification), nullptr);
}

// ---- notifications of the pages that may show them ----

namespace {

constexpr const char* kChoicesKey = "kelvaro-notification-choices";
using Choices = std::map<std::string, PermissionAnswer, std::less<>>;

// Created on first use and attached to the web context with a deleter. The map therefore lives and
// dies with the context, and every view of that context sees the same choices.
Choices& choices_of(WebKitWebView* view) {
  GObject* context = G_OBJECT(webkit_web_view_get_context(view));
  auto* choices = static_cast<Choices*>(g_object_get_data(context, kChoicesKey));
  if (choices == nullptr) {
    choices = new Choices;
    g_object_set_data_full(context, kChoicesKey, choices,
                           [](gpointer data) { delete static_cast<Choices*>(data); });
  }
  return *choices;
}

gboolean forward_notification(WebKitWebView*, WebKitNotification* shown, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  const char* title = webkit_notification_get_title(shown);
  const char* body = webkit_notification_get_body(shown);
  // The builder sets the product name as the title, and the page's title then replaces it. A null
  // title or body becomes empty.
  Notification notification = host.app->notification_builder();
  notification.with_title(title != nullptr ? title : "").with_body(body != nullptr ? body : "");
  // A failure, such as the plugin not being set up, is dropped, and TRUE still tells the engine
  // the notification was handled.
  host.app->show_notification(std::move(notification)).ignore();
  return TRUE;
}

gboolean answer_query_with_choice(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                  gpointer data) {
  if (g_strcmp0(webkit_permission_state_query_get_name(query), "notifications") != 0) return FALSE;
  const auto choice = notification_choice(view, site_of(*static_cast<WebviewHost*>(data)));
  // With no remembered choice the page sees "prompt". Allow maps to granted and any other answer
  // to denied.
  WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
  if (choice) {
    state = *choice == PermissionAnswer::Allow ? WEBKIT_PERMISSION_STATE_GRANTED
                                               : WEBKIT_PERMISSION_STATE_DENIED;
  }
  webkit_permission_state_query_finish(query, state);
  return TRUE;
}

}  // namespace

void show_page_notifications(WebviewHost& host) {
  // The host's address is the handlers' data, so the host has to outlive the view's signal
  // connections.
  g_signal_connect(host.view, "show-notification", G_CALLBACK(forward_notification), &host);
  g_signal_connect(host.view, "query-permission-state", G_CALLBACK(answer_query_with_choice),
                   &host);
}

std::optional<PermissionAnswer> notification_choice(WebKitWebView* view, std::string_view site) {
  // No choice is ever stored for an empty site, so the lookup is skipped for one.
  if (site.empty()) return std::nullopt;
  const Choices& choices = choices_of(view);
  const auto found = choices.find(site);
  if (found == choices.end()) return std::nullopt;
  return found->second;
}

void remember_notification_choice(WebKitWebView* view, const std::string& site,
                                  PermissionAnswer choice) {
  // A later choice for the same site overwrites the earlier one.
  if (!site.empty()) choices_of(view)[site] = choice;
}

// ---- the facility and the App operations ----

namespace {

using SharedService = std::shared_ptr<NotificationService>;

class DesktopNotifications final : public Plugin {
 public:
  std::string_view name() const override { return "desktop notifications"; }
  Status setup(App& app) override {
    auto* gtk_app = dynamic_cast<GtkApp*>(&app);
    // Setup fails on any other App, because both names come from GtkApp.
    if (gtk_app == nullptr) return make_error("needs the GTK application");
    // Nothing connects yet: the service is reached with the first notification.
    const std::string app_name = gtk_app->product_name().empty() ? gtk_app->identifier()
                                                                 : gtk_app->product_name();
    // Stored as a shared_ptr<NotificationService>, the type that show_notification looks up.
    app.manage_state(std::make_shared<NotificationService>(app_name, gtk_app->identifier()));
    return {};
  }
};

}  // namespace

Notification GtkApp::notification_builder() {
  Notification notification;
  notification.title = parts_.product_name;
  return notification;
}

Status GtkApp::show_notification(Notification notification) {
  // The result is null when the plugin was not set up, and that case is reported as an error.
  auto* service = try_state<SharedService>();
  if (service == nullptr) return make_error("desktop notifications are not set up");
  (*service)->show(std::move(notification));
  return {};
}

}  // namespace kelvaro::framework::gtk

namespace kelvaro::framework {

std::unique_ptr<Plugin> desktop_notifications() {
  return std::make_unique<gtk::DesktopNotifications>();
}

}  // namespace kelvaro::framework
