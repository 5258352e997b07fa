// A web view of the application on WebKitGTK: the engine's web view, its content manager, its
// description, and what the framework follows of its loads, its user's actions and its process.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/process_recovery.h"
#include "framework/gtk/user_input.h"
#include "framework/webview.h"

namespace kelvaro::framework::gtk {

class GtkApp;

// The engine's error page for a load that failed, from the failure until the page has loaded.
struct ErrorPage {
  std::string url;
  bool shown = false;  // its document has committed
};

struct WebviewHost final : PlatformWebview {
  // What a missing one is called in errors: "no web view labelled page-main".
  static constexpr std::string_view kNoun = "web view";

  ~WebviewHost() override;
  std::string label() const override { return name; }
  std::string user_agent() const override;
  void set_user_agent(const std::string& agent) override;
  void on_load_failed(LoadFailedCallback callback) override;

  GtkApp* app = nullptr;
  std::string name;
  std::string window;
  WebKitWebView* view = nullptr;  // owned by its window's layout; a weak pointer
  GObjectPtr<WebKitUserContentManager> content;
  WebviewDescription description;
  std::vector<LoadFailedCallback> load_failed;
  std::optional<std::string> failed_url;  // the address of a load that failed, until it finishes
  std::optional<ErrorPage> error_page;
  // The address the current top-level document was committed with; empty before the first
  // commit. While a new load is pending, the engine's own address is already the new one.
  std::string committed_url;
  UserActions user_actions;
  // An address the program itself is loading in the web view, until its navigation is decided.
  std::optional<std::string> program_load;
  ProcessEnds process_ends;
};

// The origin of the web view's committed document ("scheme://host[:port]"), empty before one.
std::string site_of(const WebviewHost& host);

}  // namespace kelvaro::framework::gtk
