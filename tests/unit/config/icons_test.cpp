// The icon files the build renders from the mark: PNGs of 8-bit RGBA, and an ICO holding one
// PNG for each of its six sizes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read(const std::string& name) {
  std::ifstream in(std::filesystem::path(KELVARO_ICONS_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t big_endian(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::uint32_t little_endian(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// Width and height of an RGBA PNG with 8 bits a channel, or 0 x 0 for anything else.
std::pair<std::uint32_t, std::uint32_t> rgba_png_size(const Bytes& png, std::size_t at = 0) {
  static const std::string kSignature = "\x89PNG\r\n\x1a\n";
  if (png.size() < at + 26 || std::string(png.begin() + at, png.begin() + at + 8) != kSignature ||
      png[at + 24] != 8 || png[at + 25] != 6)
    return {0, 0};
  return {big_endian(png, at + 16), big_endian(png, at + 20)};
}

TEST(Icons, PngsAreRgbaAtTheirSizes) {
  const struct {
    const char* name;
    std::uint32_t size;
  } cases[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& c : cases)
    EXPECT_EQ(rgba_png_size(read(c.name)), std::make_pair(c.size, c.size)) << c.name;
}

TEST(Icons, IcoHoldsSixRgbaPngs) {
  const auto ico = read("icon.ico");
  ASSERT_GE(ico.size(), 6u);
  ASSERT_EQ(ico[2] | ico[3] << 8, 1);  // an icon, not a cursor
  ASSERT_EQ(ico[4] | ico[5] << 8, 6);
  const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 256};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto entry = 6 + 16 * i;
    ASSERT_GE(ico.size(), entry + 16);
    const auto offset = little_endian(ico, entry + 12);
    EXPECT_EQ(rgba_png_size(ico, offset), std::make_pair(sizes[i], sizes[i])) << "entry " << i;
  }
}

}  // namespace
