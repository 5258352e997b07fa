#include "framework/gtk/user_input.h"

#include "framework/gtk/gtk_app.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kInputWorld = "kelvaro-framework-input";
constexpr const char* kInputChannel = "input";

// Runs in every frame of every document; only trusted events (the user's own) are told.
constexpr const char* kInputScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.input;
  const post = channel.postMessage.bind(channel);
  const top = window === window.top;
  const tell = (event) => { if (event.isTrusted) post(top); };
  window.addEventListener('pointerdown', tell, true);
  window.addEventListener('keydown', tell, true);
})();
)JS";

void on_input(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  const bool top = jsc_value_to_boolean(webkit_javascript_result_get_js_value(result)) != FALSE;
  host.last_input = top ? LastInput::TopDocument : LastInput::Frame;
}

}  // namespace

void track_user_input(WebviewHost& host) {
  WebKitUserContentManager* content = host.content.get();
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kInputScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kInputWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kInputChannel,
                                                                       kInputWorld);
  g_signal_connect(content, "script-message-received::input", G_CALLBACK(on_input), &host);
}

NavigationTrigger trigger_of(const WebviewHost& host, WebKitNavigationAction* action) {
  const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  return gesture && host.last_input == LastInput::TopDocument ? NavigationTrigger::UserInTopDocument
                                                              : NavigationTrigger::Unattributed;
}

}  // namespace kelvaro::framework::gtk
