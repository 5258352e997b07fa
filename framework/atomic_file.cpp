/*
 * Replaces a file whole by writing a hidden temporary beside it, flushing it, renaming it over the
 * target and then flushing the folder. Each system call that can fail goes through FileCalls, and
 * each failure becomes an Error naming the step, the path and errno's text. The temporary's name
 * is derived from the target's. That lets remove_stale_temporaries use is_temporary_of to find
 * ones a dead process left, and delete only the regular files of this user.
 */
#include "framework/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/descriptor.h"
#include "framework/interrupted.h"

namespace kelvaro::framework {

namespace {

constexpr std::string_view kTemporaryEnd = "XXXXXX";

// Reads errno, so it must be called before anything else can overwrite it.
Error system_error(const std::string& what, const std::string& path) {
  return make_error(what + " " + path + ": " + std::strerror(errno));
}

std::string_view without_leading_dots(std::string_view name) {
  while (name.starts_with('.')) name.remove_prefix(1);
  return name;
}

// For example, folder "/d" and name "..state" give "/d/.state.XXXXXX": dropping the name's own
// leading dots leaves the temporary with exactly one.
std::string temporary_pattern(const std::string& folder, std::string_view file_name) {
  return folder + "/." + std::string(without_leading_dots(file_name)) + "." +
         std::string(kTemporaryEnd);
}

Status write_all(const FileCalls& calls, int fd, std::string_view content,
                 const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = retry_interrupted(
        [&] { return calls.write(fd, content.data(), content.size()); });
    // A write that made no progress sets no errno, so EIO is put there for the message.
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return system_error("cannot write", path);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The content into the temporary file, and onto the disk.
Status fill(const FileCalls& calls, Descriptor file, std::string_view content,
            const std::string& temporary) {
  // fill owns the descriptor, so on an early return its destructor closes it.
  if (Status written = write_all(calls, file.get(), content, temporary); !written) return written;
  if (calls.sync(file.get()) != 0) return system_error("cannot flush", temporary);
  // The descriptor is released first so it is not closed a second time, and the close's own error
  // can be reported.
  if (::close(file.release()) != 0) return system_error("cannot close", temporary);
  return {};
}

// The rename reaches the disk with the folder's entry. The new content is in place already for
// every reader, so a folder that cannot be flushed only leaves a trace.
void flush_folder(const FileCalls& calls, const std::string& folder) {
  const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid() || calls.sync(directory.get()) != 0) {
    trace_dropped("flushing a folder after a rename", folder + ": " + std::strerror(errno));
  }
}

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

Status create_folders(const std::string& folder) {
  // Creates each prefix that ends before a '/', then the whole folder: "/a/b" makes "/a", then
  // "/a/b". Starting at 1 skips the root, and an entry that already exists is not an error.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return system_error("cannot create the folder", part);
    }
  }
  return {};
}

const FileCalls& system_file_calls() {
  static const FileCalls calls{
      [](char* pattern) { return ::mkostemp(pattern, O_CLOEXEC); },
      [](int fd, const void* bytes, std::size_t size) { return ::write(fd, bytes, size); },
      [](int fd) { return ::fsync(fd); },
      [](const char* from, const char* to) { return ::rename(from, to); },
  };
  return calls;
}

Status write_file_atomically(const std::string& path, std::string_view content,
                             const FileCalls& calls) {
  const auto slash = path.rfind('/');
  // Refuses a path with no '/', one directly under the root such as "/x", and one that ends in
  // '/'.
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
    return make_error("not a file in a folder: " + path);
  }
  const std::string folder = path.substr(0, slash);
  if (Status made = create_folders(folder); !made) return made;

  std::string temporary = temporary_pattern(folder, std::string_view(path).substr(slash + 1));
  // mkostemp rewrites the XXXXXX in place, so from here on temporary holds the real name that the
  // rename and the unlink use.
  Descriptor file(calls.make_temporary(temporary.data()));
  if (!file.valid()) return system_error("cannot create a temporary file for", path);
  Status done = fill(calls, std::move(file), content, temporary);
  // The rename runs only after the content is flushed and closed, so the target never names a
  // partly written file.
  if (done && calls.rename(temporary.c_str(), path.c_str()) != 0) {
    done = system_error("cannot rename over", path);
  }
  // Reached when writing, flushing, closing or renaming failed after the temporary was made. The
  // temporary is removed and the target is left as it was.
  if (!done) {
    ::unlink(temporary.c_str());
    return done;
  }
  flush_folder(calls, folder);
  return {};
}

bool is_temporary_of(std::string_view name, std::string_view file_name) {
  const std::string_view stem = without_leading_dots(file_name);
  // The length is fixed. For "state.json" it is 1 + 10 + 1 + 6 = 18 characters, as in
  // ".state.json.a1B2c3", and an empty stem never matches.
  if (stem.empty() || name.size() != 1 + stem.size() + 1 + kTemporaryEnd.size()) return false;
  if (!name.starts_with('.') || name.substr(1, stem.size()) != stem ||
      name[1 + stem.size()] != '.') {
    return false;
  }
  return std::ranges::all_of(name.substr(2 + stem.size()), is_letter_or_digit);
}

void remove_stale_temporaries(const std::string& folder,
                              std::initializer_list<std::string_view> file_names) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
  if (!listing) return;  // no folder, nothing left behind
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    const bool ours = std::ranges::any_of(file_names,
                                          [&](auto file) { return is_temporary_of(name, file); });
    if (!ours) continue;
    // Only a regular file of this user's is one of ours.
    struct stat info {};
    // With AT_SYMLINK_NOFOLLOW a symbolic link is examined as a link, not as its target, so it
    // fails the regular-file test and is skipped.
    if (::fstatat(::dirfd(listing.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      continue;
    }
    // The name is resolved against the open listing, so the file removed is the one just checked
    // in this folder. A failure is traced and the scan goes on.
    if (::unlinkat(::dirfd(listing.get()), entry->d_name, 0) != 0) {
      trace_dropped("removing a stale temporary file",
                    folder + "/" + std::string(name) + ": " + std::strerror(errno));
    }
  }
}

}  // namespace kelvaro::framework
