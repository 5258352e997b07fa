/*
 * Chooses a website data manager: one on disk under the user's data and cache folders for the
 * identifier, with cookies in an SQLite file, or else an ephemeral one that keeps everything in
 * memory.
 */
#include "framework/gtk/browsing_data.h"

#include "framework/gtk/folders.h"

namespace kelvaro::framework::gtk {

GObjectPtr<WebKitWebsiteDataManager> browsing_data_manager(std::string_view identifier) {
  auto data = user_folder(UserFolder::Data, identifier);
  auto cache = user_folder(UserFolder::Cache, identifier);
  // Any missing piece, whether the identifier or either folder, falls back to memory, and the
  // folders' values are only read once all are present.
  if (identifier.empty() || !data || !cache) {
    return adopt(webkit_website_data_manager_new_ephemeral());
  }
  const std::string data_folder = data.value() + "/browsing";
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                                       "base-cache-directory",
                                                       cache.value().c_str(), nullptr));
  const std::string cookies = data_folder + "/cookies.sqlite";
  // The cookie file lies inside the manager's own data folder.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

}  // namespace kelvaro::framework::gtk
