/*
 * Tests the parts of the single-instance channel. One part judges whether a folder may hold the
 * socket. Others form the socket, lock and fallback folder names. The rest encode and decode the
 * handover that a second launch sends to the running instance: its arguments, working folder and
 * optional activation token. Decoding returns an empty result for any malformed message. Encoding
 * can also produce the earlier form, which lacks the token.
 */
#include <gtest/gtest.h>

#include <sys/un.h>

#include <string>
#include <vector>

#include "framework/gtk/instance_channel.h"

namespace gtk = kelvaro::framework::gtk;
using namespace std::string_literals;

// The folder is usable only when it is a real folder owned by the given uid with mode exactly
// 0700. Missing write (0500) or search (0600) fails. Any group or other bit fails, as does the
// sticky, world-writable 01777.
TEST(InstanceChannel, OnlyAFolderOfTheUsersOwnToWriteThatNoOneElseMayEnterIsUsable) {
  struct Case {
    gtk::FolderFacts facts;
    gtk::FolderVerdict expected;
  };
  using V = gtk::FolderVerdict;
  const std::vector<Case> cases = {
      {{true, 1000, 0700}, V::Usable},
      {{true, 1000, 0500}, V::Unusable},  // the user cannot make the socket there
      {{true, 1000, 0600}, V::Unusable},  // nor reach into it
      {{true, 1000, 0710}, V::Unusable},
      {{true, 1000, 0701}, V::Unusable},
      {{true, 1000, 01777}, V::Unusable},  // /tmp itself
      {{true, 0, 0700}, V::Unusable},      // someone else's
      {{false, 1000, 0700}, V::Unusable},  // a link or a file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gtk::judge_folder(c.facts, 1000), c.expected) << std::oct << c.facts.mode;
  }
}

// socket_address uses folder plus name when the path fits sun_path. Otherwise it reaches the
// socket through /proc/self/fd/<n> of the opened folder, which is descriptor 7 here.
TEST(InstanceChannel, TheSocketIsReachedThroughItsFolderWhenItsPathIsTooLong) {
  EXPECT_EQ(gtk::socket_address("/run/user/1000", gtk::socket_name("com.kelvaro.desktop"), 7),
            "/run/user/1000/com.kelvaro.desktop.socket");
  EXPECT_EQ(gtk::legacy_folder("com.kelvaro.desktop", 1000), "/tmp/com.kelvaro.desktop-1000");
  EXPECT_EQ(gtk::lock_name("com.kelvaro.desktop"), "com.kelvaro.desktop.lock");

  const std::size_t room = sizeof(sockaddr_un::sun_path) - 1;  // the NUL takes the last byte
  const std::string name = "x.socket";
  const std::string fits(room - name.size() - 1, 'a');
  // "/" plus fits.substr(1) is fits.size() bytes. With "/" and the 8-byte name, the path is
  // exactly room bytes, so it is used as is.
  EXPECT_EQ(gtk::socket_address("/" + fits.substr(1), name, 7), "/" + fits.substr(1) + "/" + name);
  // One byte longer exceeds room, so the address goes through descriptor 7.
  EXPECT_EQ(gtk::socket_address("/" + fits, name, 7), "/proc/self/fd/7/x.socket");
}

// The host name is sanitised: '/' and space become '_', while '.' and '-' stay. An empty host name
// becomes "localhost".
TEST(InstanceChannel, TheFallbackFolderIsNamedForTheMachineInOnePlainSegment) {
  EXPECT_EQ(gtk::fallback_folder_name("com.kelvaro.desktop", "office-pc.local"),
            "com.kelvaro.desktop-runtime-office-pc.local");
  EXPECT_EQ(gtk::fallback_folder_name("com.kelvaro.desktop", "a/b c"),
            "com.kelvaro.desktop-runtime-a_b_c");
  EXPECT_EQ(gtk::fallback_folder_name("com.kelvaro.desktop", ""),
            "com.kelvaro.desktop-runtime-localhost");
}

// A round trip must reproduce empty arguments, spaces, non-ASCII text, an empty argument list and
// an empty working folder.
TEST(InstanceChannel, AHandoverSurvivesItsJourney) {
  const std::vector<gtk::Handover> handovers = {
      {{"/usr/bin/kelvaro-desktop"}, "/home/user", std::nullopt},
      {{"kelvaro-desktop", "", "two words", "کلوارو", "--x=y"},
       "/tmp/a folder",
       "launcher/kelvaro/42_TIME1234"},
      {{}, "", "9f4c-token"},
  };
  for (const auto& handover : handovers) {
    EXPECT_EQ(gtk::decode_handover(gtk::encode_handover(handover)), handover);
  }
}

TEST(InstanceChannel, ACutOrForeignMessageIsRefused) {
  const std::string whole = gtk::encode_handover(
      {{"kelvaro-desktop", "--flag"}, "/home/user", "token"});
  // Returns the offset just past the fields-th NUL, because each search starts where the previous
  // field ended.
  const auto end_of = [&](int fields) {
    std::size_t at = 0;
    for (int i = 0; i < fields; ++i) at = whole.find('\0', at) + 1;
    return at;
  };
  const std::vector<std::string> refused = {
      "",
      whole.substr(0, whole.size() - 1),  // the last field's end is missing
      whole.substr(0, end_of(1) - 1),     // the tag alone, unterminated
      whole.substr(0, end_of(2)),         // no working folder
      "GET / HTTP/1.1\r\n\r\n",
      std::string("kelvaro-handover/1\0", 19),  // the earlier form without its folder
      std::string("other-tag\0\0/home\0", 17),
      std::string(gtk::kHandoverLimit + 1, '\0'),
  };
  for (const auto& bytes : refused) EXPECT_FALSE(gtk::decode_handover(bytes)) << bytes.size();
  // The first three NUL-terminated fields alone decode as a launch with no arguments.
  EXPECT_TRUE(gtk::decode_handover(whole.substr(0, end_of(3))));  // no arguments at all
}

// The earlier form is the tag, the folder, then the arguments. Encoding it drops the token, and
// decoding it yields no token.
TEST(InstanceChannel, TheEarlierFormIsReadAndWrittenAsVersionsBeforeTheTokenDid) {
  // Exactly the bytes those versions send and read: the tag, the folder, the arguments.
  const std::string earlier = "kelvaro-handover/1\0/home/user\0kelvaro-desktop\0--x\0"s;
  const gtk::Handover handover{{"kelvaro-desktop", "--x"}, "/home/user", "launcher/42_TIME1"};
  EXPECT_EQ(gtk::encode_handover(handover, gtk::HandoverForm::Earlier), earlier);
  const gtk::Handover without_token{{"kelvaro-desktop", "--x"}, "/home/user", std::nullopt};
  EXPECT_EQ(gtk::decode_handover(earlier), without_token);
  EXPECT_EQ(gtk::decode_handover("kelvaro-handover/1\0/\0"s),
            (gtk::Handover{{}, "/", std::nullopt}));
}

// A usable token is non-empty, at most kActivationTokenLimit bytes, and well-formed UTF-8 without
// control characters or DEL. Overlong forms, surrogates, code points past U+10FFFF, truncated
// sequences and stray continuation bytes all fail.
TEST(InstanceChannel, OnlyATokenTheDesktopCanTakeIsHandedOn) {
  const std::string too_long(gtk::kActivationTokenLimit + 1, 'a');
  const std::string longest(gtk::kActivationTokenLimit, 'a');
  const struct {
    std::string token;
    bool usable;
  } cases[] = {
      {"launcher/kelvaro/42-0-host_TIME1234", true},
      {"gnome-shell/کلوارو/7-1-host_TIME99", true},
      {"\xF0\x9F\x94\x91", true},  // four bytes
      {longest, true},
      {"", false},
      {too_long, false},
      {"line\nbreak", false},
      {"tab\there", false},
      {"del\x7F", false},
      {"\xC0\xAF", false},          // overlong '/'
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xE2\x82", false},          // cut short
      {"\x80x", false},             // a stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gtk::usable_activation_token(c.token), c.usable) << c.token;
    // An unusable token is dropped, and the rest of the launch still reaches the instance.
    const gtk::Handover sent{{"kelvaro-desktop"}, "/home/user", c.token};
    const auto received = gtk::decode_handover(gtk::encode_handover(sent));
    ASSERT_TRUE(received) << c.token;
    EXPECT_EQ(received->working_folder, "/home/user");
    EXPECT_EQ(received->activation_token, c.usable ? std::optional(c.token) : std::nullopt);
  }
}
