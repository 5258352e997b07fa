/*
 * Serves the tables the build made: a key is looked up through its perfect-hash table, and the
 * stored Brotli stream is decompressed into a fresh buffer on each request. Hash-source lookups
 * join the global list with the page's own list. PerfectTable::find is defined here and explicitly
 * instantiated only for AssetEntry and PageHashes, so those are the two entry types it links for.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <memory>

#include "config/perfect_hash.h"

namespace kelvaro::config {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// One complete Brotli stream and nothing after it, or none.
std::optional<Bytes> decompress(std::span<const std::uint8_t> stream) {
  // The unique_ptr owns the decoder and destroys it on every return path, including the failure
  // paths.
  const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  // The starting size is a guess of four times the input plus 1024. For example, a 1000-byte
  // stream gets 5024 bytes, and the buffer doubles each time the decoder runs out of room.
  Bytes out(stream.size() * 4 + 1024);
  std::size_t in_left = stream.size();
  const std::uint8_t* in = stream.data();
  std::size_t written = 0;
  while (true) {
    std::size_t out_left = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &in_left, &in, &out_left,
                                                      &next_out, nullptr);
    // out_left is the room the decoder left unused, so this line counts every byte produced so
    // far, across resizes.
    written = out.size() - out_left;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (in_left != 0) return std::nullopt;
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: out.resize(out.size() * 2); break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ends early
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

}  // namespace

template <typename Entry>
const Entry* PerfectTable<Entry>::find(std::string_view key) const {
  if (slots.empty()) return nullptr;
  const auto slot = slots[slot_of(seed, key, slots.size())];
  // A slot holds one plus an entry index, and 0 marks an empty slot. A value past the end of the
  // entries counts as a miss rather than an out-of-range read.
  if (slot == 0 || slot > entries.size()) return nullptr;
  const Entry& entry = entries[slot - 1u];
  // A key that is not in the table can still hash to an occupied slot, so the stored key must
  // match exactly.
  return entry.key == key ? &entry : nullptr;
}

template struct PerfectTable<AssetEntry>;
template struct PerfectTable<PageHashes>;

void asset_setup(const EmbeddedAssets&) {}

std::optional<Bytes> asset_get(const EmbeddedAssets& assets, std::string_view key) {
  const auto* entry = assets.ASSETS.find(key);
  if (entry == nullptr) return std::nullopt;
  return decompress(entry->stored);
}

std::span<const AssetEntry> asset_iter(const EmbeddedAssets& assets) {
  return assets.ASSETS.entries;
}

std::vector<HashSource> asset_csp_hashes(const EmbeddedAssets& assets, std::string_view key) {
  std::vector<HashSource> sources(assets.global_hashes.begin(), assets.global_hashes.end());
  if (const auto* page = assets.PAGE_SCRIPT_HASHES.find(key))
    sources.insert(sources.end(), page->sources.begin(), page->sources.end());
  return sources;
}

}  // namespace kelvaro::config
