// Light local web views kept from closed windows and given to the next window that asks for the
// same page: no new document, so nothing more for the engine to keep for good.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "framework/gtk/gtk_app.h"

namespace kelvaro::framework::gtk {

namespace {

// Enough for the windows a user closes one after another.
constexpr std::size_t kMostKept = 4;

// What a page restored from the back-forward cache hears.
constexpr std::string_view kShownAgain =
    "window.dispatchEvent(new PageTransitionEvent('pageshow', {persisted: true}))";

bool reusable(const WebviewDescription& description) {
  return description.reuse == Toggle::On && description.kind == WebviewKind::LightLocal &&
         !description.opener;
}

// The same page, drawn and run alike.
bool same_page(const WebviewDescription& kept, const WebviewDescription& wanted) {
  return kept.first_address.url() == wanted.first_address.url() &&
         kept.injected_script == wanted.injected_script && kept.background == wanted.background &&
         kept.zoom == wanted.zoom;
}

}  // namespace

void GtkApp::keep_reusable_webviews(WindowHost& window) {
  for (auto it = window.webviews.begin(); it != window.webviews.end();) {
    auto found = webviews_.find(*it);
    const bool keep = kept_.size() < kMostKept && found != webviews_.end() &&
                      found->second->view != nullptr && reusable(found->second->description) &&
                      found->second->committed_url ==
                          found->second->description.first_address.url();
    if (!keep) {
      ++it;
      continue;
    }
    GtkWidget* widget = GTK_WIDGET(found->second->view);
    KeptWebview kept{std::move(found->second), retain(widget)};
    // The window keeps no focus on a web view it no longer holds.
    if (gtk_window_get_focus(window.window) == widget) gtk_window_set_focus(window.window, nullptr);
    gtk_container_remove(GTK_CONTAINER(window.layout), widget);
    kept.host->window.clear();
    webviews_.erase(found);
    it = window.webviews.erase(it);
    kept_.push_back(std::move(kept));
  }
}

void GtkApp::forget_kept(const WebviewHost& host) {
  std::erase_if(kept_, [&](const KeptWebview& kept) { return kept.host.get() == &host; });
}

WebviewHost* GtkApp::reuse_webview(WindowHost& window, WebviewDescription& description,
                                   LogicalBounds bounds) {
  if (!reusable(description)) return nullptr;
  auto match = std::find_if(kept_.begin(), kept_.end(), [&](const KeptWebview& kept) {
    return kept.host->view != nullptr && !kept.host->process_ends.ended() &&
           same_page(kept.host->description, description);
  });
  if (match == kept_.end()) return nullptr;
  KeptWebview kept = std::move(*match);
  kept_.erase(match);
  WebviewHost& host = *kept.host;
  host.name = description.label;
  host.window = window.label;
  host.description = std::move(description);
  GtkWidget* widget = kept.widget.get();
  const auto pixels = [](double value) { return static_cast<int>(std::lround(value)); };
  gtk_widget_set_size_request(widget, pixels(bounds.size.width), pixels(bounds.size.height));
  gtk_layout_put(window.layout, widget, pixels(bounds.position.x), pixels(bounds.position.y));
  gtk_widget_show(widget);
  webkit_web_view_evaluate_javascript(host.view, kShownAgain.data(),
                                      static_cast<gssize>(kShownAgain.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  window.webviews.push_back(host.name);
  return webviews_.emplace(host.name, std::move(kept.host)).first->second.get();
}

}  // namespace kelvaro::framework::gtk
