#include "framework/gtk/context_menu_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kelvaro::framework::gtk {
namespace {

// Every action the engine may put in a page's menu has a Persian label of its own; only the
// items that name themselves (a suggestion is its word) keep theirs.
TEST(ContextMenuText, EveryEngineActionHasItsOwnPersianLabel) {
  std::set<std::string> seen;
  for (int number = WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK;
       number <= WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT; ++number) {
    const auto action = static_cast<WebKitContextMenuAction>(number);
    const auto label = context_menu_label(action);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) {
      EXPECT_FALSE(label.has_value());
      continue;
    }
    ASSERT_TRUE(label.has_value()) << number;
    EXPECT_EQ(label->find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_"),
              std::string_view::npos)
        << *label;
    EXPECT_TRUE(seen.insert(std::string(*label)).second) << "twice: " << *label;
  }
  EXPECT_FALSE(context_menu_label(WEBKIT_CONTEXT_MENU_ACTION_CUSTOM).has_value());
  EXPECT_FALSE(context_menu_label(WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION).has_value());
}

}  // namespace
}  // namespace kelvaro::framework::gtk
