#include "framework/gtk/process_recovery.h"

#include <webkit2/webkit2.h>

#include "framework/gtk/gtk_app.h"

namespace kelvaro::framework::gtk {

unsigned ProcessEnds::count(std::chrono::microseconds now) {
  const bool soon_again = last_ && now - *last_ < kSteadyAfter;
  in_a_row_ = soon_again ? in_a_row_ + 1 : 1;
  last_ = now;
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

// A new process for the web view, through its page: the one it showed, or its first address
// when it had shown none yet.
void recover(WebviewHost& host) {
  WebKitWebView* view = host.view;
  if (view == nullptr) return;
  const Recovery& recovery = host.process_ends.recovery;
  if (recovery.kind == Recovery::Kind::Show) {
    webkit_web_view_load_uri(view, recovery.url.c_str());
  } else if (!host.committed_url.empty()) {
    webkit_web_view_reload(view);
  } else if (const std::string first = host.description.first_address.url(); !first.empty()) {
    webkit_web_view_load_uri(view, first.c_str());
  }
}

gboolean recover_after_pause(gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  host.process_ends.waited();
  recover(host);
  return G_SOURCE_REMOVE;
}

gboolean on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // The program ended it on purpose; nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return FALSE;
  auto& host = *static_cast<WebviewHost*>(data);
  const ProcessEndedEvent ended{
      host.name, host.committed_url,
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ProcessEnd::OutOfMemory : ProcessEnd::Crashed,
      host.process_ends.count(std::chrono::microseconds(g_get_monotonic_time()))};
  Recovery recovery;
  if (host.description.on_process_ended) {
    auto hook = host.description.on_process_ended;
    recovery = hook(ended);
  } else {
    recovery = default_recovery(ended.in_a_row);
  }
  host.process_ends.recovery = std::move(recovery);
  const auto pause = host.process_ends.recovery.after;
  if (pause.count() <= 0) {
    recover(host);
  } else {
    host.process_ends.wait(g_timeout_add(static_cast<guint>(pause.count()), recover_after_pause, &host));
  }
  return TRUE;
}

}  // namespace

void follow_web_process(WebviewHost& host) {
  g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(on_terminated), &host);
}

}  // namespace kelvaro::framework::gtk
