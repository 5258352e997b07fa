/*
 * Turns a drag's addresses into the files a page is offered, each step taking the previous step's
 * output. local_paths keeps file addresses of this machine. files_to_offer keeps regular files
 * within the byte limit and gives each a name and a type. listing_json describes them to the page.
 */
#include "framework/gtk/dropped_files.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "framework/gtk/gobject_ptr.h"

namespace kelvaro::framework::gtk {

namespace {

std::string type_for_name(const std::string& name) {
  // The type is guessed from the name alone, with no content read; an unknown guess yields an
  // empty type.
  GCharPtr guessed(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
  GCharPtr type(guessed ? g_content_type_get_mime_type(guessed.get()) : nullptr);
  if (!type || g_content_type_is_unknown(guessed.get())) return {};
  return type.get();
}

}  // namespace

std::vector<std::string> local_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    gchar* host = nullptr;
    GCharPtr path(g_filename_from_uri(uri.c_str(), &host, nullptr));
    const GCharPtr owned_host(host);
    // owned_host frees the host even when the address is skipped; an address that is not a file
    // address yields a null path.
    if (!path || (host != nullptr && g_ascii_strcasecmp(host, "localhost") != 0)) continue;
    paths.emplace_back(path.get());
  }
  return paths;
}

std::vector<DroppedFile> files_to_offer(const std::vector<std::string>& paths) {
  std::vector<DroppedFile> files;
  std::uint64_t total = 0;
  for (const auto& path : paths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    total += static_cast<std::uint64_t>(info.st_size);
    // Example: three files of 60 MiB each pass after two (120 MiB), but the third makes 180 MiB,
    // so the whole drop gets no files at all. Paths that fail stat, and files that are not
    // regular, are skipped without adding to the total.
    if (total > kMostDroppedBytes) return {};
    GCharPtr name(g_filename_display_basename(path.c_str()));
    files.push_back({path, name.get(), type_for_name(name.get())});
  }
  return files;
}

std::string listing_json(const std::vector<DroppedFile>& files) {
  auto listing = nlohmann::json::array();
  for (const auto& file : files) listing.push_back({{"name", file.name}, {"type", file.type}});
  return listing.dump();
}

}  // namespace kelvaro::framework::gtk
