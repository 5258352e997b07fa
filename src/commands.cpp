#include "src/commands.h"

#include <array>
#include <utility>

#include "src/frame.h"
#include "src/labels.h"
#include "src/lib.h"
#include "src/main_agency.h"
#include "src/shape.h"
#include "src/signals.h"

namespace kelvaro::shell {

namespace {

// --- Calls as the dispatcher runs them --------------------------------------------------------
// Each takes what its command needs from the call, in order; the first argument it cannot read
// answers the page with the framework's invalid-argument error and nothing else happens.

void reject(fw::Invocation& call, const fw::Error& error) {
  std::move(call.responder).reject(error.message);
}

void call_page_state(fw::App& app, fw::Invocation call) {
  Signals& signals = app.state<Signals>();
  auto args = read_page_state_args(call.payload);
  if (!args) return reject(call, args.error());
  page_state(app, call.window, signals, args.value());
  std::move(call.responder).resolve(nullptr);
}

// The only command that runs off the event loop: toggle_pin hands the whole call to the worker,
// which answers when it is done; nothing here waits for it.
void call_toggle_pin(fw::App& app, fw::Invocation call) { toggle_pin(app, std::move(call)); }

void call_frame_state(fw::App& app, fw::Invocation call) {
  std::move(call.responder).resolve_json_text(frame_state(app, call.window));
}

void call_window_action(fw::App& app, fw::Invocation call) {
  auto word = fw::string_argument(call.payload, "action", call.command);
  if (!word) return reject(call, word.error());
  window_action(app, call.window, word.value());
  std::move(call.responder).resolve(nullptr);
}

void call_toggle_fullscreen(fw::App& app, fw::Invocation call) {
  toggle_fullscreen(app, call.window);
  std::move(call.responder).resolve(nullptr);
}

struct Command {
  std::string_view name;
  void (*run)(fw::App& app, fw::Invocation call);
};

constexpr std::array kCommands{
    Command{"page_state", call_page_state},
    Command{"toggle_pin", call_toggle_pin},
    Command{"dialog_state", dialog_state},
    Command{"choose_main_agency", choose_main_agency},
    Command{"frame_state", call_frame_state},
    Command{"window_action", call_window_action},
    Command{"toggle_fullscreen", call_toggle_fullscreen},
};

}  // namespace

fw::Handling handle_command(fw::App& app, fw::Invocation call) {
  for (const Command& command : kCommands) {
    if (command.name != call.command) continue;
    command.run(app, std::move(call));
    return fw::Handling::Handled;
  }
  return fw::Handling::NotHandled;
}

// --- Window commands ------------------------------------------------------------------------

std::optional<WindowAction> window_action_from(std::string_view word) {
  constexpr std::array<std::pair<std::string_view, WindowAction>, 7> kWords{{
      {"back", WindowAction::Back},
      {"forward", WindowAction::Forward},
      {"reload", WindowAction::Reload},
      {"home", WindowAction::Home},
      {"close", WindowAction::Close},
      {"minimize", WindowAction::Minimize},
      {"maximize", WindowAction::Maximize},
  }};
  for (const auto& [text, action] : kWords) {
    if (text == word) return action;
  }
  return std::nullopt;
}

std::string frame_state(fw::App& app, std::string_view window) {
  // The resize ring follows the window's current outline.
  trim_resize_border(app, window);
  // The window's state is asked before Frames is locked; a failed focus query counts as focused.
  const bool focused = app.window_is_focused(window).value_or(true);
  const bool maximized = is_maximized(app, window);
  // The entry, refreshed and pushed under the lock.
  const FrameState entry = app.state<Frames>().update(app, window, [&](FrameState& f) {
    f.focused = focused;
    f.maximized = maximized;
  });
  // The caller gets the same text the bar received.
  return serialize_frame_state(entry);
}

namespace {

void eval_in_page(fw::App& app, std::string_view window, std::string script) {
  const auto page = app.get_webview(page_label(window));
  if (!page) return;
  app.eval_in_webview(*page, std::move(script)).ignore();
}

void toggle_maximized(fw::App& app, std::string_view window) {
  if (is_maximized(app, window)) {
    app.unmaximize_window(window).ignore();
  } else {
    app.maximize_window(window).ignore();
  }
}

}  // namespace

void window_action(fw::App& app, std::string_view window, std::string_view word) {
  const std::optional<WindowAction> action = window_action_from(word);
  if (!action) return;
  switch (*action) {
    case WindowAction::Back: return eval_in_page(app, window, "history.back()");
    case WindowAction::Forward: return eval_in_page(app, window, "history.forward()");
    case WindowAction::Reload: return reload_page(app, window).ignore();
    case WindowAction::Home: return go_home(app, window).ignore();
    case WindowAction::Close: return app.close_window(window).ignore();
    case WindowAction::Minimize: return app.minimize_window(window).ignore();
    case WindowAction::Maximize: return toggle_maximized(app, window);
  }
}

fw::Status reload_page(fw::App& app, std::string_view window) {
  const auto page = app.get_webview(page_label(window));
  if (!page) return {};
  return app.reload_webview(*page);
}

fw::Status go_home(fw::App& app, std::string_view window) {
  const auto page = app.get_webview(page_label(window));
  if (!page) return {};
  // Computed now: a main agency chosen since the window was made counts.
  return app.navigate_webview(*page, start_address(app).href());
}

void toggle_fullscreen(fw::App& app, std::string_view window) {
  // The opposite of the current mode; a failed query turns fullscreen on.
  const auto now = app.window_is_fullscreen(window);
  const fw::Toggle wanted = now && now.value() ? fw::Toggle::Off : fw::Toggle::On;
  // Whether the request succeeds or not, the record below follows what was asked for.
  app.set_window_fullscreen(window, wanted).ignore();
  // The web views and the outline for the new mode.
  layout(app, window);
  round_corners(app, window);
  // The record follows what was asked for, pushed under the lock.
  app.state<Frames>().update(app, window,
                             [&](FrameState& f) { f.fullscreen = wanted == fw::Toggle::On; });
}

}  // namespace kelvaro::shell
