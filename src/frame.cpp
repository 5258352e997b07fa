#include "src/frame.h"

#include "config/identity.h"
#include "src/agency.h"
#include "src/labels.h"
#include "src/places.h"
#include "src/script_json.h"

namespace kelvaro::shell {

std::string serialize_frame_state(const FrameState& state) {
  nlohmann::ordered_json json;
  json["title"] = state.title;
  json["dark"] = state.dark;
  json["loading"] = state.loading;
  json["maximized"] = state.maximized;
  json["fullscreen"] = state.fullscreen;
  json["focused"] = state.focused;
  json["agency"] = state.agency ? nlohmann::ordered_json(*state.agency) : nullptr;
  json["pinned"] = state.pinned;
  return script_json(json);
}

std::string frame_push_script(const FrameState& state) {
  return "window.__frame && window.__frame(" + serialize_frame_state(state) + ")";
}

std::string note_script(std::string_view text) {
  return "window.__note && window.__note(" + json_string(text) + ")";
}

std::optional<std::string> title_bar_of(fw::App& app, std::string_view window) {
  return app.get_webview(bar_label(window));
}

void push_stored_frame(fw::App& app, const std::optional<std::string>& bar,
                       const FrameState& entry) {
  if (!bar) return;
  app.eval_in_webview(*bar, frame_push_script(entry)).ignore();
}

void Frames::forget(std::string_view window) {
  std::lock_guard lock(lock_);
  entries_.erase(std::string(window));
  forgotten_.emplace(window);
}

std::optional<FrameState> Frames::find(std::string_view window) const {
  std::lock_guard lock(lock_);
  const auto it = entries_.find(std::string(window));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void Frames::send_current(fw::App& app, std::string_view window) {
  // Frames lives as long as the application, and so as long as any task of its loop.
  app.run_on_event_loop([this, &app, window = std::string(window)] { push_current(app, window); })
      .ignore();
}

void Frames::push_current(fw::App& app, std::string_view window) {
  // On the loop thread the lookup answers at once, so it cannot wait on a thread that holds
  // Frames; it still comes first, so that nothing but the hand-over happens under the lock.
  const std::optional<std::string> bar = title_bar_of(app, window);
  std::lock_guard lock(lock_);
  const auto it = entries_.find(std::string(window));
  if (it == entries_.end()) return;
  push_stored_frame(app, bar, it->second);
}

void push_frame(fw::App& app, std::string_view window) {
  // The main agency, read before Frames is locked.
  const std::optional<Url> main_agency = app.state<MainAgency>().get();
  std::optional<std::string> agency;
  if (main_agency) agency = agency_text(*main_agency);
  // The star and the agency text replace what the entry held, and the entry goes out.
  app.state<Frames>().update(app, window, [&](FrameState& entry) {
    entry.pinned = main_agency.has_value();
    entry.agency = std::move(agency);
  });
}

void push_all(fw::App& app) {
  for (const std::string& window : app.all_windows()) push_frame(app, window);
}

void note(fw::App& app, std::string_view window, std::string_view text) {
  const std::optional<std::string> bar = title_bar_of(app, window);
  if (!bar) return;
  app.eval_in_webview(*bar, note_script(text)).ignore();
}

std::string window_title_from(std::string_view document_title) {
  const std::string_view trimmed = trim_white_space(document_title);
  if (trimmed.empty()) return std::string(config::kPersianProductName);
  return std::string(trimmed);
}

void on_title_changed(fw::App& app, const std::string& webview, const std::string& title) {
  std::string text = window_title_from(title);
  // The window's caption, before Frames is locked.
  const std::optional<std::string> window = app.window_of_webview(webview);
  if (!window) return;
  app.set_window_title(*window, text).ignore();
  app.state<Frames>().update(app, *window,
                             [&](FrameState& entry) { entry.title = std::move(text); });
}

}  // namespace kelvaro::shell
