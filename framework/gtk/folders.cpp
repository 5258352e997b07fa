/*
 * Builds the application's per-user folder paths. The identifier is checked first; then either the
 * XDG variable's absolute value, or the home folder plus its default subfolder, is joined with it.
 * user_folder reads the process environment and hands it to user_folder_from, which holds all the
 * rules.
 */
#include "framework/gtk/folders.h"

#include <glib.h>

#include <cstdlib>

namespace kelvaro::framework::gtk {

namespace {

struct FolderRule {
  const char* variable;
  const char* home_default;
};

FolderRule rule_of(UserFolder kind) {
  switch (kind) {
    case UserFolder::Data: return {"XDG_DATA_HOME", ".local/share"};
    case UserFolder::Config: return {"XDG_CONFIG_HOME", ".config"};
    case UserFolder::Cache: return {"XDG_CACHE_HOME", ".cache"};
  }
  return {"XDG_DATA_HOME", ".local/share"};
}

bool is_plain_segment(std::string_view name) {
  // Rejects empty, dot and dot-dot names and any name holding a slash or NUL, so the identifier
  // stays one segment inside the base folder.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string join(std::string_view base, std::string_view name) {
  std::string path(base);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path != "/") path += '/';
  path += name;
  return path;
}

}  // namespace

Result<std::string> user_folder_from(UserFolder kind, std::optional<std::string_view> xdg_value,
                                     std::optional<std::string_view> home,
                                     std::string_view identifier) {
  if (!is_plain_segment(identifier)) {
    return make_error("the application identifier cannot name a folder: \"" +
                      std::string(identifier) + "\"");
  }
  const FolderRule rule = rule_of(kind);
  if (xdg_value && xdg_value->starts_with('/')) return join(*xdg_value, identifier);
  // Joined in two steps: home "/home/a" with Config and "app" gives "/home/a/.config/app".
  if (home && home->starts_with('/')) return join(join(*home, rule.home_default), identifier);
  return make_error(std::string("no per-user folder: neither ") + rule.variable +
                    " nor the home folder is an absolute path");
}

Result<std::string> user_folder(UserFolder kind, std::string_view identifier) {
  const char* value = std::getenv(rule_of(kind).variable);
  const char* home = g_get_home_dir();
  return user_folder_from(kind, value ? std::optional<std::string_view>(value) : std::nullopt,
                          home ? std::optional<std::string_view>(home) : std::nullopt, identifier);
}

}  // namespace kelvaro::framework::gtk
