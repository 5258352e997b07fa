// The Persian labels of the engine's context-menu items: the same actions, named for the user.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace kelvaro::framework::gtk {

// The label of a stock action, or none for an item that names itself (a spelling suggestion is
// the word it puts in) and for the program's own items.
std::optional<std::string_view> context_menu_label(WebKitContextMenuAction action);

}  // namespace kelvaro::framework::gtk
