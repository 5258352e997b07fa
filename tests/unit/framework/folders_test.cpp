/*
 * Tests user_folder_from, which resolves a data, config or cache folder. An absolute XDG variable
 * wins; otherwise the folder is the home folder plus a per-kind default. The identifier is then
 * appended as one path segment. The result is either a path or an error with a message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/gtk/folders.h"

namespace gtk = kelvaro::framework::gtk;

// Trailing slashes on either base collapse. Empty or relative variables are ignored. A root base
// gives one slash, as in "/.cache/…" or "/" plus the identifier.
TEST(Folders, TheXdgVariableWinsWhenAbsoluteElseTheHomeDefault) {
  struct Case {
    gtk::UserFolder kind;
    std::optional<std::string_view> variable;
    std::optional<std::string_view> home;
    std::string expected;
  };
  using F = gtk::UserFolder;
  const std::vector<Case> cases = {
      {F::Data, "/x/data", "/home/u", "/x/data/com.kelvaro.desktop"},
      {F::Data, "/x/data/", "/home/u", "/x/data/com.kelvaro.desktop"},
      {F::Data, std::nullopt, "/home/u", "/home/u/.local/share/com.kelvaro.desktop"},
      {F::Data, "", "/home/u", "/home/u/.local/share/com.kelvaro.desktop"},
      {F::Data, "relative/data", "/home/u", "/home/u/.local/share/com.kelvaro.desktop"},
      {F::Config, std::nullopt, "/home/u/", "/home/u/.config/com.kelvaro.desktop"},
      {F::Cache, std::nullopt, "/", "/.cache/com.kelvaro.desktop"},
      {F::Cache, "/", "/home/u", "/com.kelvaro.desktop"},
  };
  for (const auto& c : cases) {
    auto folder = gtk::user_folder_from(c.kind, c.variable, c.home, "com.kelvaro.desktop");
    ASSERT_TRUE(folder) << c.expected << ": " << folder.error().message;
    EXPECT_EQ(folder.value(), c.expected);
  }
}

// The error message names the XDG variable for that folder kind. An identifier that is empty, a
// dot segment or contains '/' is refused even when the base is valid.
TEST(Folders, NoAbsoluteBaseOrABadIdentifierIsAnError) {
  auto no_home = gtk::user_folder_from(gtk::UserFolder::Config, "rel", std::nullopt,
                                       "com.kelvaro.desktop");
  ASSERT_FALSE(no_home);
  EXPECT_EQ(no_home.error().message,
            "no per-user folder: neither XDG_CONFIG_HOME nor the home folder is an absolute path");
  for (std::string_view identifier : {"", ".", "..", "a/b", "../x"}) {
    EXPECT_FALSE(gtk::user_folder_from(gtk::UserFolder::Data, "/x", "/home/u", identifier))
        << identifier;
  }
}
