/*
 * Replaces a file whole: the content goes to a temporary sibling, which is flushed, given its mode
 * and renamed over the target, and then the folder itself is flushed. The helpers create any
 * missing parent folders one level at a time and retry interrupted writes. Each error carries the
 * errno text, and any failure after the temporary exists removes it, so the target keeps its old
 * content.
 */
#include "framework/gtk/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/descriptor.h"

namespace kelvaro::framework::gtk {

namespace {

// Reads errno when called, so it must follow the failing system call before anything else can
// change errno.
Error system_error(const std::string& what, const std::string& path) {
  return make_error(what + " " + path + ": " + std::strerror(errno));
}

Status make_folders(const std::string& folder) {
  // Each prefix that ends before a slash is created, and then the whole path: for "/a/b" it tries
  // "/a", then "/a/b". Starting at 1 skips the empty prefix before the root slash.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // EEXIST counts as success, so folders that are already there are passed over.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return system_error("cannot create the folder", part);
    }
  }
  return {};
}

Status write_all(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error("cannot write", path);
    }
    // A short write only removes what was written, and the loop sends the rest.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view content) {
  const auto slash = path.rfind('/');
  // "x" has no slash and "/x" has one at 0; both are refused.
  if (slash == std::string::npos || slash == 0) return make_error("not a file in a folder: " + path);
  const std::string folder = path.substr(0, slash);
  if (Status made = make_folders(folder); !made) return made;

  std::string temporary = path + ".XXXXXX";
  // mkostemp fills in the six X's in place, which is why the string's own buffer is passed;
  // O_CLOEXEC keeps the descriptor out of child programs.
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return system_error("cannot create a temporary file for", path);
  Status written = write_all(file.get(), content, temporary);
  if (written && ::fchmod(file.get(), 0600) != 0) written = system_error("cannot set the mode of", temporary);
  if (written && ::fsync(file.get()) != 0) written = system_error("cannot flush", temporary);
  // release() hands the descriptor to close, so the Descriptor does not close it a second time,
  // and a failing close is still reported.
  if (written && ::close(file.release()) != 0) written = system_error("cannot close", temporary);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = system_error("cannot rename over", path);
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // The rename itself reaches the disk with the folder's entry.
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // This flush is best effort: failing to open or flush the folder does not change the result.
  if (directory.get() >= 0) ::fsync(directory.get());
  return {};
}

}  // namespace kelvaro::framework::gtk
