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
  if (g_action_get_state_type(is) != nullptr &&
      g_variant_is_of_type(state, g_action_get_state_type(is))) {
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
    WebKitContextMenuItem* persian = webkit_context_menu_item_new_from_stock_action_with_label(
        action, text.c_str());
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

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  relabel(menu);
  return FALSE;  // the engine shows the menu
}

constexpr const char* kSpellingKey = "kelvaro-spell-checking";

void turn_spell_checking_on(WebKitWebContext* context) {
  const gchar* const languages[] = {"fa_IR", "en_US", nullptr};
  webkit_web_context_set_spell_checking_languages(context, languages);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

// Once a site's page has committed (the program's own pages come first and hold no text to
// check), its web process runs and its request is answered: the dictionaries load right then, so
// that everything the page tells the program afterwards (its title, its drawing) waits for them and
// the user never meets a page already shown that does not answer.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || classify_origin(uri) == LocalOrigin::Local) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (g_object_get_data(G_OBJECT(context), kSpellingKey) != nullptr) return;
  g_object_set_data(G_OBJECT(context), kSpellingKey, context);
  turn_spell_checking_on(context);
}

}  // namespace

void attach_writing(WebviewHost& host) {
  g_signal_connect(host.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  if (g_object_get_data(G_OBJECT(webkit_web_view_get_context(host.view)), kSpellingKey) ==
      nullptr) {
    g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  }
}

}  // namespace kelvaro::framework::gtk
