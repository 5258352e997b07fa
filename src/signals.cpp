#include "src/signals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "config/identity.h"
#include "src/frame.h"

namespace kelvaro::shell {

namespace {

constexpr std::string_view kCommand = "page_state";

constexpr std::string_view kOneUnreadBody = "یک اعلان تازه دارید.";
constexpr std::string_view kManyUnreadTail = " اعلان خوانده\u200Cنشده دارید.";

constexpr float kBadgeCentre = 15.5F;
constexpr float kDiscRadius = 12.5F;
constexpr float kOuterEdge = 16.0F;
constexpr std::array<std::uint8_t, 3> kDiscColour{186, 26, 26};
constexpr std::array<std::uint8_t, 3> kRingColour{255, 255, 255};

}  // namespace

fw::Result<PageStateArgs> read_page_state_args(const fw::Payload& payload) {
  auto dark = fw::bool_argument(payload, "dark", kCommand);
  if (!dark) return dark.error();
  auto unread = fw::optional_u32_argument(payload, "unread", kCommand);
  if (!unread) return unread.error();
  return PageStateArgs{dark.value(), unread.value()};
}

fw::OverlayImage unread_badge() {
  fw::OverlayImage image;
  for (int y = 0; y < fw::OverlayImage::kSide; ++y) {
    for (int x = 0; x < fw::OverlayImage::kSide; ++x) {
      const float dx = static_cast<float>(x) - kBadgeCentre;
      const float dy = static_cast<float>(y) - kBadgeCentre;
      const float d = std::sqrt(dx * dx + dy * dy);
      const auto& colour = d < kDiscRadius ? kDiscColour : kRingColour;
      // Opaque up to one pixel inside the outer edge, then fading; truncated, not rounded.
      const float alpha = std::clamp(std::min(1.0F, std::max(0.0F, kOuterEdge - d)) * 255.0F, 0.0F,
                                     255.0F);
      const std::size_t at = (static_cast<std::size_t>(y) * fw::OverlayImage::kSide +
                              static_cast<std::size_t>(x)) *
                             4;
      image.rgba[at] = colour[0];
      image.rgba[at + 1] = colour[1];
      image.rgba[at + 2] = colour[2];
      image.rgba[at + 3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return image;
}

std::string unread_body(std::uint32_t n) {
  if (n == 1) return std::string(kOneUnreadBody);
  return std::to_string(n) + std::string(kManyUnreadTail);
}

fw::Notification& title_with_product_name(fw::Notification& notification) {
  return notification.with_title(std::string(config::kPersianProductName));
}

namespace {

void follow_page_colours(fw::App& app, std::string_view window, bool dark) {
  app.state<Frames>().update(app, window, [&](FrameState& entry) { entry.dark = dark; });
}

void show_badge_for(fw::App& app, std::string_view window, std::uint32_t count) {
  std::optional<fw::TaskbarBadge> badge;
  if (count > 0) badge = fw::TaskbarBadge{unread_badge(), count};
  app.set_taskbar_overlay(window, std::move(badge)).ignore();
}

void tell_of_new_unread(fw::App& app, std::string_view window, std::uint32_t count) {
  // A failed focus query counts as focused: better silent than nagging.
  if (app.window_is_focused(window).value_or(true)) return;
  app.request_window_attention(window, fw::AttentionKind::Informational).ignore();
  fw::Notification notification = app.notification_builder();
  title_with_product_name(notification).with_body(unread_body(count));
  app.show_notification(std::move(notification)).ignore();
}

}  // namespace

void page_state(fw::App& app, std::string_view window, Signals& signals,
                const PageStateArgs& args) {
  // The title bar, under Frames alone.
  follow_page_colours(app, window, args.dark);
  // A page without a bell leaves count and badge as they were.
  if (!args.unread) return;
  const std::uint32_t count = *args.unread;
  // The count, under Signals alone.
  const std::optional<std::uint32_t> previous = signals.insert(window, count);
  // An unchanged count costs nothing more.
  if (previous == count) return;
  show_badge_for(app, window, count);
  // Only a rise over a known count is news; a window's first count never is.
  if (previous && count > *previous) tell_of_new_unread(app, window, count);
}

}  // namespace kelvaro::shell
