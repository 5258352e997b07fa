// Desktop notifications through libnotify, and the refusal of web pages' own notifications.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "framework/gtk/event_loop.h"
#include "framework/notification.h"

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

// A web view's pages may ask to show notifications of their own: the permission is refused
// (and reported as refused when queried), and anything they try to show is dropped.
void refuse_page_notifications(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace kelvaro::framework::gtk
