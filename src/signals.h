// What the shell makes of the state a page reports: the title bar follows the page's colours,
// and each window's last unread count drives its badge, attention requests and notifications.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "framework/app.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

// Window label -> the last unread count its page reported. Entries are never removed.
class Signals {
 public:
  Signals() = default;
  // Moved only while it is not yet shared (on its way into the registry of states).
  Signals(Signals&& other) noexcept : counts_(std::move(other.counts_)) {}
  Signals& operator=(Signals&&) = delete;

  // Stores the count under the window's label and gives back the one it replaces, if any.
  std::optional<std::uint32_t> insert(std::string_view window, std::uint32_t count) {
    std::lock_guard lock(lock_);
    auto [it, inserted] = counts_.try_emplace(std::string(window), count);
    if (inserted) return std::nullopt;
    return std::exchange(it->second, count);
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::uint32_t> counts_;
};

// What a page reports: its colours, and the count on its notification bell (none without one).
struct PageStateArgs {
  bool dark = false;
  std::optional<std::uint32_t> unread;
  friend bool operator==(const PageStateArgs&, const PageStateArgs&) = default;
};

// `dark` then `unread`, so a call with both bad names `dark`.
fw::Result<PageStateArgs> read_page_state_args(const fw::Payload& payload);

// The badge every window with unread notifications carries: a red disc in a white ring whose
// outer edge fades out over one pixel; the corners are transparent white.
fw::OverlayImage unread_badge();

// The notification's body for a count that rose to n.
std::string unread_body(std::uint32_t n);

// The notification titled with the Persian product name, whatever it had before.
fw::Notification& title_with_product_name(fw::Notification& notification);

// The report of the window's page: its bar follows `dark`; a count is stored and, when it
// changed or is the window's first, sets or clears the badge; a count that rose while the window
// is not focused asks for the user's attention and shows a notification.
void page_state(fw::App& app, std::string_view window, Signals& signals, const PageStateArgs& args);

}  // namespace kelvaro::shell
