/*
 * Tests the GTK activation helpers: reading the launcher's time from a startup id, choosing the
 * token each kind of display accepts, and taking both tokens from the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "framework/gtk/activation.h"

namespace gtk = kelvaro::framework::gtk;

// The time is the number after the last "_TIME", so "a_TIME1_TIME4294967295" gives 4294967295, the
// largest 32-bit value. One more than that, too many digits, no digits, a trailing letter or a
// minus sign give no time.
TEST(Activation, TheLauncherTimeIsReadFromTheEndOfAStartupId) {
  const struct {
    const char* id;
    std::optional<std::uint32_t> time;
  } cases[] = {
      {"launcher/kelvaro/42-0-host_TIME1234", 1234},
      {"_TIME0", 0},
      {"a_TIME1_TIME4294967295", 4294967295U},
      {"a_TIME4294967296", std::nullopt},  // beyond an X server's time
      {"a_TIME12345678901", std::nullopt},
      {"a_TIME", std::nullopt},
      {"a_TIME12x", std::nullopt},
      {"a_TIME-1", std::nullopt},
      {"9f4c2a10-token", std::nullopt},  // a Wayland token carries no time
  };
  for (const auto& c : cases) EXPECT_EQ(gtk::startup_id_time(c.id), c.time) << c.id;
}

// Wayland prefers the activation token and falls back to the startup id. X11 takes only the
// startup id, and any other display takes neither.
TEST(Activation, EachDisplayTakesItsOwnKindOfToken) {
  using D = gtk::DisplayKind;
  const gtk::LaunchTokens both{"wayland-token", "x11-id_TIME5"};
  const gtk::LaunchTokens startup_only{std::nullopt, "x11-id_TIME5"};
  const gtk::LaunchTokens activation_only{"wayland-token", std::nullopt};
  EXPECT_EQ(gtk::token_for_display(D::Wayland, both), "wayland-token");
  EXPECT_EQ(gtk::token_for_display(D::Wayland, startup_only), "x11-id_TIME5");
  EXPECT_EQ(gtk::token_for_display(D::X11, both), "x11-id_TIME5");
  EXPECT_EQ(gtk::token_for_display(D::X11, activation_only), std::nullopt);
  EXPECT_EQ(gtk::token_for_display(D::Other, both), std::nullopt);
}

// Taking the tokens removes XDG_ACTIVATION_TOKEN from the environment and leaves
// DESKTOP_STARTUP_ID where it is.
TEST(Activation, TheLaunchTokensAreReadAndTheActivationTokenIsNotPassedOn) {
  ::setenv("XDG_ACTIVATION_TOKEN", "wayland-token", 1);
  ::setenv("DESKTOP_STARTUP_ID", "x11-id_TIME5", 1);
  EXPECT_EQ(gtk::take_launch_tokens(), (gtk::LaunchTokens{"wayland-token", "x11-id_TIME5"}));
  EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
  // The toolkit takes the startup id itself when it starts; it must still find it there.
  EXPECT_STREQ(std::getenv("DESKTOP_STARTUP_ID"), "x11-id_TIME5");

  ::setenv("XDG_ACTIVATION_TOKEN", "", 1);
  ::setenv("DESKTOP_STARTUP_ID", "bad\nid", 1);
  // An empty activation token and a startup id containing a newline both count as absent, which
  // gives empty LaunchTokens.
  EXPECT_EQ(gtk::take_launch_tokens(), gtk::LaunchTokens{});
  ::unsetenv("DESKTOP_STARTUP_ID");
}
