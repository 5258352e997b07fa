// A download's files in its folder: the temporary file the engine writes into, and the name the
// finished file takes, never one that a file has already.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvaro::framework::gtk {

// A path, or the errno of the system call that failed.
struct FileResult {
  std::string path;
  int error = 0;
  explicit operator bool() const { return error == 0; }
};

// The folder itself once it exists (made with its parents when missing).
FileResult ensure_folder(const std::string& folder);

// The longest file name the folder's file system takes, in bytes.
std::size_t longest_file_name(const std::string& folder);

// A new, empty, hidden file in the folder whose name begins with the download's name; the
// download is written there until it is complete.
FileResult create_temporary(const std::string& folder, std::string_view name,
                            std::size_t max_bytes);

// Gives the complete temporary file the first free name of name, "name (1)", "name (2)", ... in
// the folder. A name a file has is never taken, not even by a file that appears meanwhile.
FileResult move_to_free_name(const std::string& temporary, const std::string& folder,
                             std::string_view name, std::size_t max_bytes);

}  // namespace kelvaro::framework::gtk
