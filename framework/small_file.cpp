#include "framework/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/descriptor.h"
#include "framework/interrupted.h"

namespace kelvaro::framework {

namespace {

bool is_regular(const struct stat& info) { return S_ISREG(info.st_mode); }

bool names_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && is_regular(info);
}

// Opening never waits for a writer or a device, and never makes a terminal ours.
Descriptor open_for_reading(const std::string& path) {
  return Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

// The file opened may not be the one looked at a moment before: it must be regular, too.
bool opened_regular_file(const Descriptor& file) {
  struct stat info {};
  return ::fstat(file.get(), &info) == 0 && is_regular(info);
}

// Reads to the end, stopping as soon as the content has gone past the limit.
std::optional<std::string> read_up_to(const Descriptor& file, std::size_t limit) {
  std::string content;
  char chunk[4096];
  for (;;) {
    const ssize_t got = retry_interrupted([&] { return ::read(file.get(), chunk, sizeof chunk); });
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    content.append(chunk, static_cast<std::size_t>(got));
    if (content.size() > limit) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
  // A device is not even opened: opening some of them does something.
  if (!names_regular_file(path)) return std::nullopt;
  const Descriptor file = open_for_reading(path);
  if (!file.valid() || !opened_regular_file(file)) return std::nullopt;
  return read_up_to(file, limit);
}

}  // namespace kelvaro::framework
