// Writes the bundle as a C++ source file: the compressed files as byte arrays, the asset and
// page-hash tables with their perfect-hash slots, and the window icon's PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro::bundler {

struct BundledFile {
  std::string key;                         // "/" and the file name
  std::vector<std::uint8_t> stored;        // Brotli stream
  std::optional<std::string> script_hash;  // pages only
};

// The slots of a perfect-hash table over `keys`, with the seed that spreads them; slot value
// 0 is empty and i + 1 names keys[i].
struct Slots {
  std::uint64_t seed = 0;
  std::vector<std::uint8_t> slots;
};
std::optional<Slots> perfect_slots(const std::vector<std::string>& keys);

std::optional<std::string> table_source(const std::vector<BundledFile>& files,
                                        const std::vector<std::uint8_t>& window_icon_png);

}  // namespace kelvaro::bundler
