/*
 * Generates the bundle's C++ source. perfect_slots tries seeds until every key lands in its own
 * slot, and table_source runs it once for the asset keys and once for the page keys. It then emits
 * the byte arrays, both tables with their slots and seeds, and the two accessor functions declared
 * in config/assets.h. If either search fails, it returns none and no text is produced.
 */
#include "config/bundler/table_source.h"

#include <algorithm>
#include <bit>
#include <sstream>

#include "config/perfect_hash.h"

namespace kelvaro::bundler {
namespace {

// This caps the seeds tried per table; past it, the key set is reported as not spreadable.
constexpr std::uint64_t kSeedsToTry = 1'000'000;

void write_bytes(std::ostringstream& out, const std::string& name,
                 const std::vector<std::uint8_t>& bytes) {
  out << "alignas(16) constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 20 == 0 ? "\n    " : "") << static_cast<unsigned>(bytes[i]) << ',';
  }
  // A zero-length array is ill-formed in C++, so empty input still gets one 0 byte. The icon's
  // span length is written from the vector's size, so that filler byte is not counted.
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

// Keys and hash sources are plain ASCII; anything else is escaped all the same.
std::string quoted(const std::string& text) {
  std::ostringstream out;
  out << '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\')
      out << '\\' << c;
    else if (u < 0x20 || u >= 0x7f)
      out << "\\" << std::oct << static_cast<unsigned>(u) << std::dec;
    else
      out << c;
  }
  out << '"';
  return out.str();
}

void write_slots(std::ostringstream& out, const std::string& name, const Slots& slots) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (const auto s : slots.slots) out << static_cast<unsigned>(s) << ',';
  out << "};\n";
}

}  // namespace

std::optional<Slots> perfect_slots(const std::vector<std::string>& keys) {
  // The slot count is twice the key count rounded up to a power of two, with a minimum of 2. For
  // example, 3 keys give 8 slots, and no keys give 2 slots, which seed 0 fills trivially.
  const auto count = std::bit_ceil(std::max<std::size_t>(keys.size() * 2, 2));
  // Slots are bytes holding an index plus one, so at most 254 keys fit.
  if (keys.size() >= 255) return std::nullopt;
  for (std::uint64_t seed = 0; seed < kSeedsToTry; ++seed) {
    Slots result{seed, std::vector<std::uint8_t>(count, 0)};
    bool spread = true;
    for (std::size_t i = 0; i < keys.size() && spread; ++i) {
      auto& slot = result.slots[config::slot_of(seed, keys[i], count)];
      // A nonzero slot means an earlier key already took it. The inner loop then stops, and the
      // next seed is tried with fresh slots.
      spread = slot == 0;
      slot = static_cast<std::uint8_t>(i + 1);
    }
    if (spread) return result;
  }
  return std::nullopt;
}

std::optional<std::string> table_source(const std::vector<BundledFile>& files,
                                        const std::vector<std::uint8_t>& window_icon_png) {
  // The page table lists the pages in the reverse of their order among the assets.
  std::vector<std::string> asset_keys;
  std::vector<std::size_t> pages;
  for (std::size_t i = 0; i < files.size(); ++i) {
    asset_keys.push_back(files[i].key);
    // pages holds indices into files. The same index names the file's kStored and kSources arrays
    // in the output.
    if (files[i].script_hash) pages.insert(pages.begin(), i);
  }
  std::vector<std::string> page_keys;
  for (const auto i : pages) page_keys.push_back(files[i].key);
  const auto asset_slots = perfect_slots(asset_keys);
  const auto page_slots = perfect_slots(page_keys);
  if (!asset_slots || !page_slots) return std::nullopt;

  std::ostringstream out;
  out << "// Made by the bundler from the pages and the font; not edited by hand.\n"
         "#include <cstdint>\n\n#include \"config/assets.h\"\n\n"
         "namespace kelvaro::config {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    write_bytes(out, "kStored" + std::to_string(i), files[i].stored);
  write_bytes(out, "kWindowIcon", window_icon_png);

  out << "\nconstexpr AssetEntry kAssets[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    out << "    {" << quoted(files[i].key) << ", kStored" << i << "},\n";
  out << "};\n";
  write_slots(out, "kAssetSlots", *asset_slots);

  out << "\n";
  for (const auto i : pages)
    out << "constexpr HashSource kSources" << i << "[] = {{HashKind::Script, "
        << quoted(*files[i].script_hash) << "}};\n";
  out << "constexpr PageHashes kPages[] = {\n";
  for (const auto i : pages) out << "    {" << quoted(files[i].key) << ", kSources" << i << "},\n";
  out << "};\n";
  write_slots(out, "kPageSlots", *page_slots);

  out << "\n}  // namespace\n\n"
         "EmbeddedAssets embedded_assets() {\n"
         "  return EmbeddedAssets{\n"
         "      .ASSETS = {kAssets, kAssetSlots, "
      << asset_slots->seed
      << "u},\n"
         "      .global_hashes = {},\n"
         "      .PAGE_SCRIPT_HASHES = {kPages, kPageSlots, "
      << page_slots->seed
      << "u},\n"
         "  };\n}\n\n"
         "std::span<const std::uint8_t> embedded_window_icon_png() {\n"
         "  return {kWindowIcon, "
      << window_icon_png.size() << "u};\n}\n\n}  // namespace kelvaro::config\n";
  return out.str();
}

}  // namespace kelvaro::bundler
