#include "framework/gtk/navigation_guard.h"

#include "framework/gtk/gtk_app.h"

namespace kelvaro::framework::gtk {

namespace {

std::string address_of(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

// Back, forward and reload only return to documents the web view has shown.
bool moves_in_history(WebKitNavigationAction* action) {
  const auto type = webkit_navigation_action_get_navigation_type(action);
  return type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || type == WEBKIT_NAVIGATION_TYPE_RELOAD;
}

}  // namespace

Guard guard_navigation(WebviewHost& host, WebKitNavigationAction* action) {
  const std::string address = address_of(action);
  if (host.description.kind == WebviewKind::LightLocal) {
    return address == host.description.first_address.url() ? Guard::Admit : Guard::Refuse;
  }
  if (classify_origin(address) != LocalOrigin::Local) return Guard::AskHooks;
  // A local page may open local pages itself (in its frames, say); a remote one never may.
  if (moves_in_history(action) || classify_origin(host.committed_url) == LocalOrigin::Local) {
    return Guard::Admit;
  }
  if (host.program_load && *host.program_load == address) {
    host.program_load.reset();
    return Guard::Admit;
  }
  return Guard::Refuse;
}

void load_for_program(WebviewHost& host, const std::string& url) {
  host.program_load = url;
  webkit_web_view_load_uri(host.view, url.c_str());
}

}  // namespace kelvaro::framework::gtk
