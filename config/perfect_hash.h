// The hash behind the bundle's build-time tables. The bundler searches for a seed under which
// every key lands in a slot of its own; the program then finds a key with one hash and one
// exact comparison.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvaro::config {

// FNV-1a over the key's bytes, started from the seed.
constexpr std::uint64_t seeded_hash(std::uint64_t seed, std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h ^ (h >> 29);
}

// The slot of a key in a table of `slot_count` slots, a power of two.
constexpr std::size_t slot_of(std::uint64_t seed, std::string_view key, std::size_t slot_count) {
  return static_cast<std::size_t>(seeded_hash(seed, key) & (slot_count - 1));
}

}  // namespace kelvaro::config
