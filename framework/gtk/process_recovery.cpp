#include "framework/gtk/process_recovery.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "framework/gtk/gtk_app.h"
#include "framework/gtk/navigation_guard.h"

namespace kelvaro::framework::gtk {

unsigned ProcessEnds::count(std::chrono::microseconds now) {
  const bool soon_again = last_ && now - *last_ < kSteadyAfter;
  in_a_row_ = soon_again ? in_a_row_ + 1 : 1;
  last_ = now;
  ended_ = true;
  return in_a_row_;
}

void ProcessEnds::cancel() {
  if (pending_ != 0) g_source_remove(pending_);
  pending_ = 0;
}

Recovery default_recovery(unsigned in_a_row) {
  if (in_a_row <= 1) return {};
  return {Recovery::Kind::Reload, kRecoveryPause, {}};
}

namespace {

struct SessionStateUnref {
  void operator()(WebKitWebViewSessionState* state) const {
    webkit_web_view_session_state_unref(state);
  }
};
using SessionState = std::unique_ptr<WebKitWebViewSessionState, SessionStateUnref>;

gboolean recover(gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  host.process_ends.waited();
  // Nothing may touch the host afterwards: a kept web view goes.
  host.app->rebuild_webview(host, host.process_ends.recovery);
  return G_SOURCE_REMOVE;
}

gboolean on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // The program ended it on purpose; nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return FALSE;
  auto& host = *static_cast<WebviewHost*>(data);
  const ProcessEndedEvent ended{
      host.name, host.committed_url,
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ProcessEnd::OutOfMemory
                                                         : ProcessEnd::Crashed,
      host.process_ends.count(std::chrono::microseconds(g_get_monotonic_time()))};
  Recovery recovery;
  if (host.description.on_process_ended) {
    auto hook = host.description.on_process_ended;
    recovery = hook(ended);
  } else {
    recovery = default_recovery(ended.in_a_row);
  }
  // Never at once: every web view of the process that ended hears of it first, so none is
  // rebuilt to share the process that is gone.
  const auto pause = std::max(recovery.after, std::chrono::milliseconds(0));
  host.process_ends.recovery = std::move(recovery);
  host.process_ends.wait(g_timeout_add(static_cast<guint>(pause.count()), recover, &host));
  return TRUE;
}

// The page it showed, or its first address when it had shown none.
void show_again(WebviewHost& host, const SessionState& state) {
  WebKitWebView* view = host.view;
  if (state) {
    webkit_web_view_restore_session_state(view, state.get());
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view);
    if (auto* current = webkit_back_forward_list_get_current_item(history)) {
      webkit_web_view_go_to_back_forward_list_item(view, current);
      return;
    }
  }
  const std::string address = host.committed_url.empty() ? host.description.first_address.url()
                                                         : host.committed_url;
  if (!address.empty()) load_for_program(host, address);
}

}  // namespace

void follow_web_process(WebviewHost& host) {
  g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(on_terminated), &host);
}

void GtkApp::rebuild_webview(WebviewHost& host, const Recovery& recovery) {
  WindowHost* window = host.window.empty() ? nullptr : find_window(host.window);
  WebKitWebView* old = host.view;
  if (window == nullptr || old == nullptr) {
    forget_kept(host);
    return;
  }
  // What the new web view takes over: its place, its settings (the user agent among them), its
  // zoom and, for a page, its history.
  int x = 0, y = 0, width = 0, height = 0;
  gtk_container_child_get(GTK_CONTAINER(window->layout), GTK_WIDGET(old), "x", &x, "y", &y,
                          nullptr);
  gtk_widget_get_size_request(GTK_WIDGET(old), &width, &height);
  auto settings = retain(webkit_web_view_get_settings(old));
  const double zoom = webkit_web_view_get_zoom_level(old);
  SessionState state;
  if (host.description.kind == WebviewKind::Page)
    state.reset(webkit_web_view_get_session_state(old));

  // The window's keyboard leaves the old web view before it goes.
  if (gtk_window_get_focus(window->window) == GTK_WIDGET(old))
    gtk_window_set_focus(window->window, nullptr);
  g_signal_handlers_disconnect_by_data(old, &host);
  if (host.content) g_signal_handlers_disconnect_by_data(host.content.get(), &host);
  g_object_remove_weak_pointer(G_OBJECT(old), reinterpret_cast<gpointer*>(&host.view));
  host.view = nullptr;
  gtk_widget_destroy(GTK_WIDGET(old));
  host.error_page.reset();
  host.failed_url.reset();

  // The process of its opener, or of another web view of its kind, where one runs.
  WebviewHost* opener = host.description.opener ? find_webview(*host.description.opener) : nullptr;
  WebKitWebView* related = opener != nullptr && !opener->process_ends.ended()
                               ? opener->view
                               : running_view(host.description.kind, &host);
  const LogicalBounds bounds{{1.0 * x, 1.0 * y}, {1.0 * width, 1.0 * height}};
  WebKitWebView* view = build_view(host, window->layout, bounds, related, std::move(settings),
                                   FirstLoad::ByFramework);
  webkit_web_view_set_zoom_level(view, zoom);
  host.process_ends.recovered();
  refresh_resize_ring(window->label).ignore();
  if (recovery.kind == Recovery::Kind::Show) {
    if (state) webkit_web_view_restore_session_state(view, state.get());
    load_for_program(host, recovery.url);
  } else {
    show_again(host, state);
  }
}

}  // namespace kelvaro::framework::gtk
