#include "framework/gtk/page_loads.h"

#include <utility>

#include "framework/gtk/gtk_app.h"
#include "framework/gtk/load_errors.h"

namespace kelvaro::framework::gtk {

namespace {

void report(WebviewHost& host, PageLoad kind, std::string url) {
  if (!host.description.on_page_load) return;
  auto hook = host.description.on_page_load;
  hook({host.name, std::move(url), kind});
}

std::string current_address(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

// Cancellations and policy stops leave the page as it was; every other failure shows a page that
// says what went wrong, as the engine itself would.
bool shows_error_page(const GError* error) {
  return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
         !g_error_matches(error, WEBKIT_POLICY_ERROR,
                          WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
         !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

void show_error_page(WebKitWebView* view, const std::string& failed, const GError* error) {
  GCharPtr message(g_markup_escape_text(error->message, -1));
  const std::string html = std::string("<html><body>") + message.get() + "</body></html>";
  webkit_web_view_load_alternate_html(view, html.c_str(), failed.c_str(), nullptr);
}

// The error page is a document of its own, loaded after the failure: it reports as the load that
// failed, so that load starts (the error page's content) and finishes once, like any other.
// Answers whether the event was the error page's and is reported already.
bool follow_error_page(WebviewHost& host, WebKitLoadEvent event, const std::string& current) {
  if (!host.error_page) return false;
  const ErrorPage page = *host.error_page;
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (!page.shown && current == page.url) {
      host.error_page->shown = true;
      report(host, PageLoad::Started, page.url);
      return true;
    }
    // Another document came instead: the failed load ends before that one starts.
    host.error_page.reset();
    report(host, PageLoad::Finished, page.url);
    return false;
  }
  if (event != WEBKIT_LOAD_FINISHED) return false;
  // Before the error page shows, this is the failed load's own end, reported with the page's.
  if (page.shown) {
    host.error_page.reset();
    report(host, PageLoad::Finished, page.url);
  }
  return true;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  const std::string current = current_address(view);
  if (event == WEBKIT_LOAD_COMMITTED) host.committed_url = current;
  if (follow_error_page(host, event, current)) return;
  if (event == WEBKIT_LOAD_COMMITTED) {
    host.failed_url.reset();
    report(host, PageLoad::Started, current);
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  // After a failure the engine's address falls back to the last committed page; the load that
  // finished is the one that failed, so report that address.
  std::string url = host.failed_url ? *std::exchange(host.failed_url, std::nullopt) : current;
  report(host, PageLoad::Finished, std::move(url));
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                        gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  const std::string failed = uri != nullptr ? uri : "";
  if (host.error_page) {
    const ErrorPage page = *std::exchange(host.error_page, std::nullopt);
    // The error page gave way to another load before it showed: the failed load ends with the
    // Finished that follows.
    if (!page.shown && page.url == failed) {
      host.failed_url = failed;
      return TRUE;
    }
    report(host, PageLoad::Finished, page.url);
  }
  host.failed_url = failed;
  // A cancelled or stopped load failed at nothing: no one is told and no page shows.
  if (!shows_error_page(error)) return TRUE;
  const OfflineClass kind = classify_load_error(error->domain, error->code);
  const auto callbacks = host.load_failed;
  bool replaced = false;
  for (const auto& callback : callbacks) {
    if (callback(failed, kind) == LoadFailedAnswer::Replaced) replaced = true;
  }
  // A callback that sent the web view elsewhere has started a navigation the error page would
  // cancel.
  if (replaced) return TRUE;
  show_error_page(view, failed, error);
  host.error_page = ErrorPage{failed, false};
  host.failed_url.reset();
  return TRUE;
}

}  // namespace

void follow_page_loads(WebviewHost& host) {
  g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
  g_signal_connect(host.view, "load-failed", G_CALLBACK(on_load_failed), &host);
}

}  // namespace kelvaro::framework::gtk
