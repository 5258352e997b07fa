// Reading the small files the program keeps between runs, which anyone with the user's rights may
// have replaced by something else: a folder, a pipe, a device, a link to one, or a huge file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kelvaro::framework {

// The whole content of the regular file at `path` (a link to one is followed), or none when it
// is missing, cannot be read, is anything but a regular file, or holds more than `limit` bytes.
// Never waits: a pipe or a device is refused before it is read.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit);

}  // namespace kelvaro::framework
