#include "framework/gtk/download_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "framework/descriptor.h"
#include "framework/gtk/download_names.h"
#include "framework/secure_random.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr std::size_t kCommonLongestName = 255;
// More names than anyone keeps of one file; past them the move gives up.
constexpr unsigned kMostNumbers = 10000;

FileResult failed(int error) { return {{}, error}; }

std::string in_folder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Creates the file, empty, only when no file has its name. Created with 0666 so the process's
// umask gives it the mode any new file of the user's gets.
int create_exclusively(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  return file.valid() ? 0 : errno;
}

// Moves without replacing: EEXIST when the name is taken.
int move_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system that cannot refuse to replace: hold the name with an empty file of our own
  // first, then move over that one.
  if (const int error = create_exclusively(to); error != 0) return error;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int error = errno;
  ::unlink(to.c_str());
  return error;
}

}  // namespace

FileResult ensure_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return failed(error.value());
  if (!std::filesystem::is_directory(folder, error)) return failed(ENOTDIR);
  return {folder, 0};
}

std::size_t longest_file_name(const std::string& folder) {
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : kCommonLongestName;
}

FileResult create_temporary(const std::string& folder, std::string_view name,
                            std::size_t max_bytes) {
  // "." + name + "." + 12 random hex digits + ".part"
  constexpr std::size_t kAround = 1 + 1 + 12 + 5;
  const std::string start = numbered_name(name, 0, max_bytes > kAround ? max_bytes - kAround : 1);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string path = in_folder(folder, "." + start + "." + random_hex(6) + ".part");
    const int error = create_exclusively(path);
    if (error == 0) return {path, 0};
    if (error != EEXIST) return failed(error);
  }
  return failed(EEXIST);
}

FileResult move_to_free_name(const std::string& temporary, const std::string& folder,
                             std::string_view name, std::size_t max_bytes) {
  for (unsigned n = 0; n < kMostNumbers; ++n) {
    const std::string path = in_folder(folder, numbered_name(name, n, max_bytes));
    const int error = move_without_replacing(temporary, path);
    if (error == 0) return {path, 0};
    if (error != EEXIST) return failed(error);
  }
  return failed(EEXIST);
}

}  // namespace kelvaro::framework::gtk
