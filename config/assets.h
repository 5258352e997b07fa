// The embedded asset bundle: the local pages, the mark and the font, each stored as one Brotli
// stream, and the hash sources of the pages' inline scripts. The tables are made by the build
// and read-only for the whole run, so any thread may look them up without a lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelvaro::config {

using Bytes = std::vector<std::uint8_t>;

struct AssetEntry {
  std::string_view key;                  // "/" and the file name
  std::span<const std::uint8_t> stored;  // one complete Brotli stream of the whole file
};

enum class HashKind { Script, Style };

// A source of a content security policy, such as 'sha256-...' (53 characters).
struct HashSource {
  HashKind kind;
  std::string_view text;

  bool operator==(const HashSource&) const = default;
};

struct PageHashes {
  std::string_view key;
  std::span<const HashSource> sources;
};

// A table built with a perfect hash: `slots` holds, for each slot, one plus the index of the
// entry whose key hashes there under `seed`, or 0. Entries stay in stored order.
template <typename Entry>
struct PerfectTable {
  std::span<const Entry> entries;
  std::span<const std::uint8_t> slots;  // a power of two in size
  std::uint64_t seed = 0;

  const Entry* find(std::string_view key) const;
};

struct EmbeddedAssets {
  PerfectTable<AssetEntry> ASSETS;
  std::span<const HashSource> global_hashes;  // sources for every page; empty
  PerfectTable<PageHashes> PAGE_SCRIPT_HASHES;
};

// Nothing to prepare: the tables are ready when the program starts.
void asset_setup(const EmbeddedAssets& assets);

// The asset under exactly this key, decompressed afresh into a new buffer; none for a missing
// key or a stream that does not decompress.
std::optional<Bytes> asset_get(const EmbeddedAssets& assets, std::string_view key);

// The keys and their stored (compressed) bytes, in stored order.
std::span<const AssetEntry> asset_iter(const EmbeddedAssets& assets);

// The global sources, then the page's own (none for a key without an entry).
std::vector<HashSource> asset_csp_hashes(const EmbeddedAssets& assets, std::string_view key);

// The bundle the build made from the pages and the font.
EmbeddedAssets embedded_assets();

// The default window icon as the build rendered it from the mark: PNG bytes.
std::span<const std::uint8_t> embedded_window_icon_png();

}  // namespace kelvaro::config
