#include "framework/gtk/writing.h"

#include <string>

#include "framework/gtk/context_menu_text.h"
#include "framework/gtk/gtk_app.h"

namespace kelvaro::framework::gtk {

namespace {

// A new menu holding the items of the old one, which is left empty: a submenu belongs to one item.
WebKitContextMenu* move_items(WebKitContextMenu* from) {
  WebKitContextMenu* to = webkit_context_menu_new();
  while (webkit_context_menu_get_n_items(from) > 0) {
    auto item = retain(webkit_context_menu_get_item_at_position(from, 0));
    webkit_context_menu_remove(from, item.get());
    webkit_context_menu_append(to, item.get());
  }
  return to;
}

void relabel(WebKitContextMenu* menu);

// The item in Persian: an item of the same action under the Persian label, carrying the old
// item's submenu (labelled in its turn); none for an item that keeps its own label.
WebKitContextMenuItem* in_persian(WebKitContextMenuItem* item) {
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  const auto label = context_menu_label(action);
  WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
  if (submenu != nullptr) relabel(submenu);
  if (!label) return nullptr;
  const std::string text(*label);
  if (submenu == nullptr) return webkit_context_menu_item_new_from_stock_action_with_label(action, text.c_str());
  auto moved = adopt(move_items(submenu));
  return webkit_context_menu_item_new_with_submenu(text.c_str(), moved.get());
}

// Each item is replaced in its place by its Persian one.
void relabel(WebKitContextMenu* menu) {
  const guint count = webkit_context_menu_get_n_items(menu);
  for (guint at = 0; at < count; ++at) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, at);
    if (item == nullptr || webkit_context_menu_item_is_separator(item)) continue;
    WebKitContextMenuItem* persian = in_persian(item);
    if (persian == nullptr) continue;
    webkit_context_menu_remove(menu, item);
    webkit_context_menu_insert(menu, persian, static_cast<gint>(at));
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  relabel(menu);
  return FALSE;  // the engine shows the menu
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) {
  const gchar* const languages[] = {"fa_IR", "en_US", nullptr};
  webkit_web_context_set_spell_checking_languages(context, languages);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void label_context_menus_in_persian(WebviewHost& host) {
  g_signal_connect(host.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace kelvaro::framework::gtk
