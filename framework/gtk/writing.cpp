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

// The new item is as the engine left the old one: offered or greyed out (cut with nothing
// selected), ticked or not.
void keep_state(WebKitContextMenuItem* from, WebKitContextMenuItem* to) {
  GAction* was = webkit_context_menu_item_get_gaction(from);
  GAction* is = webkit_context_menu_item_get_gaction(to);
  if (was == nullptr || !G_IS_SIMPLE_ACTION(is)) return;
  g_simple_action_set_enabled(G_SIMPLE_ACTION(is), g_action_get_enabled(was));
  GVariant* state = g_action_get_state(was);
  if (state == nullptr) return;
  if (g_action_get_state_type(is) != nullptr && g_variant_is_of_type(state, g_action_get_state_type(is))) {
    g_simple_action_set_state(G_SIMPLE_ACTION(is), state);
  }
  g_variant_unref(state);
}

// The item in Persian: an item of the same action under the Persian label, carrying the old
// item's submenu (labelled in its turn); none for an item that keeps its own label.
WebKitContextMenuItem* in_persian(WebKitContextMenuItem* item) {
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  const auto label = context_menu_label(action);
  WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
  if (submenu != nullptr) relabel(submenu);
  if (!label) return nullptr;
  const std::string text(*label);
  if (submenu == nullptr) {
    WebKitContextMenuItem* persian = webkit_context_menu_item_new_from_stock_action_with_label(action, text.c_str());
    keep_state(item, persian);
    return persian;
  }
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

constexpr const char* kSpellingKey = "kelvaro-spell-checking";

gboolean turn_spell_checking_on(gpointer context) {
  const gchar* const languages[] = {"fa_IR", "en_US", nullptr};
  webkit_web_context_set_spell_checking_languages(WEBKIT_WEB_CONTEXT(context), languages);
  webkit_web_context_set_spell_checking_enabled(WEBKIT_WEB_CONTEXT(context), TRUE);
  return G_SOURCE_REMOVE;
}

}  // namespace

void attach_writing(WebviewHost& host) {
  g_signal_connect(host.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  GObject* context = G_OBJECT(webkit_web_view_get_context(host.view));
  if (g_object_get_data(context, kSpellingKey) != nullptr) return;
  g_object_set_data(context, kSpellingKey, context);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, turn_spell_checking_on, g_object_ref(context), g_object_unref);
}

}  // namespace kelvaro::framework::gtk
