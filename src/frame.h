// What each application window's title bar shows, kept per window and pushed to the bar as a
// one-line script: the page's title and colours, the loading line, the window's state and the
// main agency's star.
#pragma once

#include <concepts>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "framework/app.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

// One window's record. The JSON members follow the declaration order.
struct FrameState {
  std::string title;  // empty until the page reports a title
  bool dark = false;
  bool loading = false;
  bool maximized = false;
  bool fullscreen = false;
  bool focused = false;
  std::optional<std::string> agency;  // the main agency's display text
  bool pinned = false;                // a main agency is set
  friend bool operator==(const FrameState&, const FrameState&) = default;
};

// Compact JSON: title, dark, loading, maximized, fullscreen, focused, agency (null when
// absent), pinned; strings escaped as JSON requires and no further.
std::string serialize_frame_state(const FrameState& state);

// The scripts a title bar evaluates; each does nothing until the bar page defines its function.
std::string frame_push_script(const FrameState& state);
std::string note_script(std::string_view text);

// The title-bar web view of a window, when there is one.
std::optional<std::string> title_bar_of(fw::App& app, std::string_view window);

// Hands the entry's push script to the bar (none: nothing). Called with Frames held, so the
// record cannot change between its serialisation and the hand-over; handing over never waits.
void push_stored_frame(fw::App& app, const std::optional<std::string>& bar,
                       const FrameState& entry);

// Window label -> its FrameState, under one lock. A window's entry is made with the defaults by
// its first writer and forgotten for good when the window is destroyed.
//
// A push is never the writer's own record: each change asks the event loop to send the window's
// record as it stands when the loop gets there. From another thread that request is queued while
// a push on the loop thread runs at once, so sending the writer's copy could let an older record
// reach the bar after a newer one; reading it on the loop, the bar always ends with the newest.
class Frames {
 public:
  Frames() = default;
  // Moved only while it is not yet shared (on its way into the registry of states).
  Frames(Frames&& other) noexcept
      : entries_(std::move(other.entries_)), forgotten_(std::move(other.forgotten_)) {}
  Frames& operator=(Frames&&) = delete;

  // Every writer goes through here: under the lock, the window's entry (made with the defaults
  // when missing) is changed in place; then its bar is sent the current record. The change must
  // not touch the window or any other lock. Gives back the entry as changed. A forgotten window
  // gets no entry again: the change is made on a copy of the defaults and nothing is pushed.
  template <std::invocable<FrameState&> Change>
  FrameState update(fw::App& app, std::string_view window, Change&& change) {
    FrameState changed;
    {
      std::lock_guard lock(lock_);
      if (forgotten_.contains(std::string(window))) {
        std::forward<Change>(change)(changed);
        return changed;
      }
      FrameState& entry = entries_.try_emplace(std::string(window)).first->second;
      std::forward<Change>(change)(entry);
      changed = entry;
    }
    send_current(app, window);
    return changed;
  }

  // Drops the window's entry for good: window labels are never used twice, so a push that
  // arrives after the window is gone must not bring the entry back. Nothing is pushed.
  void forget(std::string_view window);
  // A copy of the window's entry, if it has one.
  std::optional<FrameState> find(std::string_view window) const;

 private:
  // Asks the loop to push the window's record as it will be then.
  void send_current(fw::App& app, std::string_view window);
  // On the loop thread: the window's record, if it still has one, to its bar.
  void push_current(fw::App& app, std::string_view window);

  mutable std::mutex lock_;
  std::unordered_map<std::string, FrameState> entries_;
  std::unordered_set<std::string> forgotten_;
};

// Refreshes the window's agency and star from the main agency (read before Frames is locked)
// and pushes its record.
void push_frame(fw::App& app, std::string_view window);

// push_frame for every window the application has now, title bar or not.
void push_all(fw::App& app);

// A short text the window's title bar shows in place of the title for a moment.
void note(fw::App& app, std::string_view window, std::string_view text);

// The title a window takes from its page's document title: trimmed of white space, the product
// name when nothing is left.
std::string window_title_from(std::string_view document_title);

// The document-title hook of every page web view: the window's caption and its bar follow it.
void on_title_changed(fw::App& app, const std::string& webview, const std::string& title);

}  // namespace kelvaro::shell
