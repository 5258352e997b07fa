// Desktop notifications through libnotify, and the refusal of web pages' own notifications.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/gtk/event_loop.h"
#include "framework/notification.h"
#include "framework/webview.h"

namespace kelvaro::framework::gtk {

// Every libnotify call runs on one worker thread of its own, started with the first
// notification: the library talks to the service synchronously, and the loop must never wait
// for a service that is slow or missing.
class NotificationService {
 public:
  NotificationService(std::string app_name, std::string desktop_entry);
  // Queues the notification; its outcome reaches notification.on_outcome on the loop thread.
  void show(Notification notification);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  WorkerPool worker_{1};
};

struct WebviewHost;

// A web view with no permission hook (a title bar, a dialog) shows no notifications of its pages:
// the permission is refused (and reported as refused when queried), and anything they try to
// show is dropped.
void refuse_page_notifications(WebKitWebView* view, WebKitUserContentManager* content);

// A web view with a permission hook: a notification its page is allowed to show goes to the
// desktop's notification service under the program's name, and queries of the permission are
// answered with what the user chose for the site.
void show_page_notifications(WebviewHost& host);

// What the user chose at the prompt for a site's notifications in this run, shared by every web
// view of the engine's context; none when not asked yet (or for an empty site).
std::optional<PermissionAnswer> notification_choice(WebKitWebView* view, std::string_view site);
void remember_notification_choice(WebKitWebView* view, const std::string& site,
                                  PermissionAnswer choice);

}  // namespace kelvaro::framework::gtk
