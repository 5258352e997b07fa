/*
 * Injects a script into every frame's separate world that reports each trusted press, key and
 * click over a message channel, and feeds those reports into the host's UserActions. A committed
 * top-level load clears those actions. When a navigation or new-window request comes, request_of
 * judges its address and kind against the latest action. A new window that stays unattributed may
 * still be credited to the top-level document through its referrer's origin. spend_user_action
 * then uses up an action, so track_user_input has to run first for any request to be attributed.
 */
#include "framework/gtk/user_input.h"

#include <libsoup/soup.h>

#include <string>

#include "framework/gtk/gtk_app.h"

namespace kelvaro::framework::gtk {

namespace {

// The script, the handler registration and the channel all name this world, so the messages only
// reach the framework's own world.
constexpr const char* kInputWorld = "kelvaro-framework-input";
// Must match the detail in "script-message-received::input" and the handler the script reads,
// window.webkit.messageHandlers.input.
constexpr const char* kInputChannel = "input";

// Runs in every document of every frame, in a world of its own, so the pages can neither see nor
// change anything it uses. Only trusted events (the user's own) are told: "1" and what the spot
// would open for a press or a key, "0" and what it opens for the click that ends a press.
constexpr const char* kInputScript = R"JS((() => {
  const channel = window.webkit.messageHandlers.input;
  const post = channel.postMessage.bind(channel);
  // The address a press, click or Enter here would open: a link's, or where its form goes (a
  // submit button's own address or its form's; Enter in a field sends the field's form).
  const chosen = (event) => {
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        if (node.hasAttribute('href')) return node.href;
        continue;
      }
      if (node instanceof HTMLButtonElement || node instanceof HTMLInputElement) {
        const form = node.form;
        if (!form) return '';
        if (node.type === 'submit' || node.type === 'image') {
          return node.hasAttribute('formaction') ? node.formAction : form.action;
        }
        return event.type === 'keydown' && node instanceof HTMLInputElement ? form.action : '';
      }
    }
    return '';
  };
  let pressing = false;
  addEventListener('pointerdown', (event) => {
    if (!event.isTrusted) return;
    pressing = true;
    post('1' + chosen(event));
  }, true);
  addEventListener('keydown', (event) => {
    if (!event.isTrusted) return;
    // Enter and Space press what has the focus; the click that follows ends that press.
    pressing = event.key === 'Enter' || event.key === ' ';
    post('1' + (event.key === 'Enter' ? chosen(event) : ''));
  }, true);
  addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    post((pressing ? '0' : '1') + chosen(event));
    pressing = false;
  }, true);
})();
)JS";

// Microseconds from a monotonic clock, the unit that Micros and kActionSpan use.
Micros now() { return g_get_monotonic_time(); }

void on_input(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& host = *static_cast<WebviewHost*>(data);
  GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  const std::string report = text ? text.get() : "";
  if (report.empty()) return;
  std::string chosen = report.substr(1);
  if (report.front() == '0') {
    host.user_actions.complete(now(), std::move(chosen));
  } else {
    host.user_actions.start(now(), std::move(chosen));
  }
}

// A new top-level document starts with no user action of its own.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only a commit replaces the document; earlier load events leave the old document's actions in
  // place.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebviewHost*>(data)->user_actions.forget();
}

std::string origin_of(const char* uri) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  GCharPtr text(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  // Gives an empty string when no origin text comes back, which never equals a non-empty top
  // origin.
  return text ? text.get() : "";
}

// The referrer names the document that asked (its origin at least); a frame of the same origin
// as the top-level document could script that document anyway.
bool from_top_document(const WebviewHost& host, WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers != nullptr ? soup_message_headers_get_one(headers, "Referer")
                                            : nullptr;
  // Without a referrer or a committed page there is nothing to compare, so the new window is not
  // credited.
  if (referrer == nullptr || host.committed_url.empty()) return false;
  const std::string top = origin_of(host.committed_url.c_str());
  return !top.empty() && origin_of(referrer) == top;
}

RequestKind kind_of(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    // Both kinds let the query differ from the chosen address when is_chosen compares them.
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return RequestKind::FormSubmission;
    default: return RequestKind::Plain;
  }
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
  // The host is passed as a raw pointer, so both handlers rely on it outliving the content manager
  // and the view.
  g_signal_connect(content, "script-message-received::input", G_CALLBACK(on_input), &host);
  g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
}

NavigationRequest request_of(const WebviewHost& host, WebKitNavigationAction* action,
                             RequestedFor purpose) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // The request starts unattributed with action 0, and spend refuses action 0.
  NavigationRequest out{uri != nullptr ? uri : "", NavigationTrigger::Unattributed, 0};
  const Attribution by_user = host.user_actions.attribute(now(), out.url, kind_of(action));
  out.trigger = by_user.trigger;
  out.action = by_user.action;
  // Only a new window that no user action claimed falls back to the referrer check, so a user's
  // attribution and its action id are never replaced.
  if (out.trigger == NavigationTrigger::Unattributed && purpose == RequestedFor::NewWindow &&
      from_top_document(host, request)) {
    out.trigger = NavigationTrigger::TopDocument;
  }
  return out;
}

bool spend_user_action(WebviewHost& host, std::uint64_t action) {
  // True just once per live action, so a second launch or question with the same id is refused.
  return host.user_actions.spend(now(), action);
}

}  // namespace kelvaro::framework::gtk
