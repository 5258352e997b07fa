#include <gtest/gtest.h>

#include <sys/un.h>

#include <string>
#include <vector>

#include "framework/gtk/instance_channel.h"

namespace gtk = kelvaro::framework::gtk;

TEST(InstanceChannel, OnlyAFolderOfTheUsersOwnThatNoOneElseMayEnterIsPrivate) {
  struct Case {
    gtk::FolderFacts facts;
    gtk::FolderVerdict expected;
  };
  using V = gtk::FolderVerdict;
  const std::vector<Case> cases = {
      {{true, 1000, 0700}, V::Private},
      {{true, 1000, 0500}, V::Private},
      {{true, 1000, 0710}, V::NotPrivate},
      {{true, 1000, 0701}, V::NotPrivate},
      {{true, 1000, 01777}, V::NotPrivate},  // /tmp itself
      {{true, 0, 0700}, V::NotPrivate},      // someone else's
      {{false, 1000, 0700}, V::NotPrivate},  // a link or a file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gtk::judge_folder(c.facts, 1000), c.expected) << std::oct << c.facts.mode;
  }
}

TEST(InstanceChannel, TheSocketIsReachedThroughItsFolderWhenItsPathIsTooLong) {
  EXPECT_EQ(gtk::socket_address("/run/user/1000", gtk::socket_name("com.kelvaro.desktop"), 7),
            "/run/user/1000/com.kelvaro.desktop.socket");
  EXPECT_EQ(gtk::fallback_folder("com.kelvaro.desktop", 1000), "/tmp/com.kelvaro.desktop-1000");
  EXPECT_EQ(gtk::lock_name("com.kelvaro.desktop"), "com.kelvaro.desktop.lock");

  const std::size_t room = sizeof(sockaddr_un::sun_path) - 1;  // the NUL takes the last byte
  const std::string name = "x.socket";
  const std::string fits(room - name.size() - 1, 'a');
  EXPECT_EQ(gtk::socket_address("/" + fits.substr(1), name, 7), "/" + fits.substr(1) + "/" + name);
  EXPECT_EQ(gtk::socket_address("/" + fits, name, 7), "/proc/self/fd/7/x.socket");
}

TEST(InstanceChannel, AHandoverSurvivesItsJourney) {
  const std::vector<gtk::Handover> handovers = {
      {{"/usr/bin/kelvaro-desktop"}, "/home/user"},
      {{"kelvaro-desktop", "", "two words", "کلوارو", "--x=y"}, "/tmp/a folder"},
      {{}, ""},
  };
  for (const auto& handover : handovers) {
    EXPECT_EQ(gtk::decode_handover(gtk::encode_handover(handover)), handover);
  }
}

TEST(InstanceChannel, ACutOrForeignMessageIsRefused) {
  const std::string whole = gtk::encode_handover({{"kelvaro-desktop", "--flag"}, "/home/user"});
  const std::vector<std::string> refused = {
      "",
      whole.substr(0, whole.size() - 1),            // the last field's end is missing
      whole.substr(0, whole.find('\0')),            // the tag alone, unterminated
      whole.substr(0, whole.find('\0') + 1),        // no working folder
      "GET / HTTP/1.1\r\n\r\n",
      std::string("other-tag\0/home\0", 16),
      std::string(gtk::kHandoverLimit + 1, '\0'),
  };
  for (const auto& bytes : refused) EXPECT_FALSE(gtk::decode_handover(bytes)) << bytes.size();
}
