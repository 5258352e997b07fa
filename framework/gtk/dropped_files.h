// Files the user drops on a page from another program: which of the drag's addresses are files of
// this machine, what the page is told of each, and how much it is handed at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvaro::framework::gtk {

// The contents of one drop are handed to the page in memory, so a drop holds at most this much;
// a larger one reaches the page without files, as it would without the framework.
inline constexpr std::uint64_t kMostDroppedBytes = 128ull * 1024 * 1024;

struct DroppedFile {
  std::string path;
  std::string name;  // as the page sees it: the file's name, in UTF-8
  std::string type;  // its media type by its name, or "" when unknown (as a browser gives it)
};

// The local files among a drag's addresses (its text/uri-list), in order: file addresses with no
// host or the host "localhost". Web addresses and other machines' files are left out.
std::vector<std::string> local_paths(const std::vector<std::string>& uris);

// The regular files among the paths, as the page is told of them; none at all when together
// they hold more than kMostDroppedBytes.
std::vector<DroppedFile> files_to_offer(const std::vector<std::string>& paths);

// The list the page's world is given while the drag moves: [{"name": ..., "type": ...}, ...].
std::string listing_json(const std::vector<DroppedFile>& files);

}  // namespace kelvaro::framework::gtk
