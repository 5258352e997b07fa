// Calls that pages make through the bridge: who may call, the command gate, the framework's own
// commands, and the answer sent back to the page on the loop thread.
#include <memory>

#include <nlohmann/json.hpp>

#include "framework/gtk/bridge.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/window_drag.h"

namespace kelvaro::framework::gtk {

namespace {

// The engine's reply object, answered on the loop thread and released there.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}
  ~PendingReply() {
    if (reply_ != nullptr) webkit_script_message_reply_unref(reply_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const Reply& reply) {
    if (reply_ == nullptr) return;
    const std::string text = encode_reply(reply);
    auto value = adopt(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
    context_.reset();
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

Reply rejection(const std::string& text) {
  return {Reply::Kind::Rejected, nlohmann::json(text).dump()};
}

}  // namespace

void GtkApp::handle_bridge_message(WebviewHost& host, JSCValue* message,
                                   WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  GCharPtr text(jsc_value_to_string(message));
  auto call = parse_bridge_call(text ? text.get() : "");
  const std::string command = call ? call->command : std::string();
  auto channel = std::make_shared<AnswerChannel>(
      command,
      [this, pending](Reply answer) {
        loop_.dispatch([pending, answer = std::move(answer)] { pending->send(answer); });
      },
      &EventLoop::post);

  if (!call) {
    channel->settle(rejection("malformed call"));
    return;
  }
  // Who is calling comes first: only the top-level document knows the key, only the document
  // the web view shows now may call, and only while its web view is in a window (not kept aside).
  // A document on its way out (a new load pending or just committed) is judged by its own
  // address, never by the one that replaces it.
  if (call->key != bridge_key_ || call->document != host.committed_url || host.window.empty()) {
    channel->settle(rejection(refused_text(command)));
    return;
  }
  const CallSite site{command, host.name, host.window, host.committed_url};
  if (gate_.judge(site) == Verdict::Refused) {
    channel->settle(rejection(refused_text(command)));
    return;
  }
  if (command.starts_with(kFrameworkCommandPrefix)) {
    Status done = run_framework_command(host, command);
    channel->settle(done ? Reply{Reply::Kind::Resolved, "null"} : rejection(done.error().message));
    return;
  }
  if (!parts_.invoke) {
    channel->settle(rejection(not_found_text(command)));
    return;
  }
  // The handler may close the very window that called: nothing below touches the host.
  Invocation invocation{host.name, host.window, command, std::move(call->payload),
                        Responder(channel)};
  if (parts_.invoke(std::move(invocation)) == Handling::NotHandled) {
    channel->settle(rejection(not_found_text(command)));
  }
}

Status GtkApp::run_framework_command(WebviewHost& host, std::string_view command) {
  auto* window = find_window(host.window);
  if (window == nullptr) return not_found<WindowHost>(host.window);
  if (command == kDragCommand) {
    begin_window_move(host, window->window);
    return {};
  }
  if (command == kToggleMaximizeCommand) {
    if ((window->state & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
      gtk_window_unmaximize(window->window);
    } else {
      gtk_window_maximize(window->window);
    }
    return {};
  }
  return make_error(not_found_text(command));
}

}  // namespace kelvaro::framework::gtk
