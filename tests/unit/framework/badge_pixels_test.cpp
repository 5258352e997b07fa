// The badge laid over a window icon: placement, blending of straight alpha, and resampling.
#include <gtest/gtest.h>

#include <array>

#include "framework/gtk/badge_pixels.h"

namespace fw = kelvaro::framework;
namespace gtk = kelvaro::framework::gtk;

namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Every pixel gets the same four RGBA bytes, stepping four bytes at a time through the row-major
// buffer.
gtk::RgbaImage filled(int width, int height, Pixel p) {
  gtk::RgbaImage image = gtk::RgbaImage::transparent(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) image.pixels[i + c] = p[c];
  }
  return image;
}

// The same fill over the badge's fixed-size buffer, whatever its length.
fw::OverlayImage badge_of(Pixel p) {
  fw::OverlayImage badge;
  for (std::size_t i = 0; i < badge.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) badge.rgba[i + c] = p[c];
  }
  return badge;
}

// Byte offset of (x, y) in a row-major RGBA buffer is (y * width + x) * 4; y is widened first so
// the product is not computed in int.
Pixel at(const gtk::RgbaImage& image, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};

}  // namespace

// On a 32 x 32 icon the badge is 16 x 16 at (16, 16). The second loop checks the pixels just left
// of, above and diagonally outside that square, plus the far corner.
TEST(BadgeOverIcon, CoversTheBottomRightQuarterAndNothingElse) {
  const auto out = gtk::composite_badge(filled(32, 32, kBlue), badge_of(kRed));
  for (auto [x, y] : {std::pair{16, 16}, {31, 31}, {16, 31}, {31, 16}})
    EXPECT_EQ(at(out, x, y), kRed) << x << "," << y;
  for (auto [x, y] : {std::pair{15, 15}, {15, 31}, {31, 15}, {0, 0}})
    EXPECT_EQ(at(out, x, y), kBlue) << x << "," << y;
}

// The badge side is half the shorter side rounded down, flush with the bottom-right corner. Here 9
// / 2 = 4, so it starts at x = 17 - 4 = 13 and y = 9 - 4 = 5; (12, 8) and (16, 4) are the nearest
// pixels outside it.
TEST(BadgeOverIcon, SizeFollowsTheShorterSideOfAnyIcon) {
  // 17 x 9: a badge of 4 pixels at (13, 5); a 1 x 1 icon is all badge.
  const auto wide = gtk::composite_badge(filled(17, 9, kBlue), badge_of(kRed));
  EXPECT_EQ(at(wide, 13, 5), kRed);
  EXPECT_EQ(at(wide, 12, 8), kBlue);
  EXPECT_EQ(at(wide, 16, 4), kBlue);
  EXPECT_EQ(at(gtk::composite_badge(filled(1, 1, kBlue), badge_of(kRed)), 0, 0), kRed);
}

// On a 2 x 2 icon the badge is the single pixel (1, 1), and (0, 0) must keep the icon. For half
// red over half blue, each alpha is 128/255. The output alpha is 0.502 + 0.502 x 0.498 = 0.752,
// that is 192. Red is 255 x 0.502 / 0.752 = 170 and blue is 255 x 0.502 x 0.498 / 0.752 = 85.
TEST(BadgeOverIcon, BlendsStraightAlphaSourceOver) {
  struct Case {
    const char* name;
    Pixel badge, icon, expected;
  };
  const Case cases[] = {
      {"half white over opaque black", {255, 255, 255, 128}, {0, 0, 0, 255}, {128, 128, 128, 255}},
      {"half red over nothing keeps its colour", {255, 0, 0, 128}, {0, 0, 0, 0}, {255, 0, 0, 128}},
      {"half red over half blue", {255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 85, 192}},
      {"transparent badge leaves the icon", {255, 255, 255, 0}, {0, 0, 255, 255}, {0, 0, 255, 255}},
      {"opaque badge hides the icon", {10, 20, 30, 255}, {0, 0, 255, 77}, {10, 20, 30, 255}},
  };
  for (const auto& c : cases) {
    const auto out = gtk::composite_badge(filled(2, 2, c.icon), badge_of(c.badge));
    EXPECT_EQ(at(out, 1, 1), c.expected) << c.name;
    EXPECT_EQ(at(out, 0, 0), c.icon) << c.name;
  }
}

// The pattern varies every channel from pixel to pixel. On a 64-pixel icon the badge is 32 x 32,
// so any resampling or offset would change some value.
TEST(BadgeOverIcon, AtFullSizeTheBadgeIsCopiedPixelForPixel) {
  fw::OverlayImage badge;
  for (int i = 0; i < 32 * 32; ++i) {
    badge.rgba[i * 4] = static_cast<std::uint8_t>(i % 251);
    badge.rgba[i * 4 + 1] = static_cast<std::uint8_t>(i / 7);
    badge.rgba[i * 4 + 2] = static_cast<std::uint8_t>(255 - i % 256);
    badge.rgba[i * 4 + 3] = 255;
  }
  const auto out = gtk::composite_badge(filled(64, 64, kBlue), badge);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const auto i = static_cast<std::size_t>(y * 32 + x) * 4;
      ASSERT_EQ(at(out, 32 + x, 32 + y),
                (Pixel{badge.rgba[i], badge.rgba[i + 1], badge.rgba[i + 2], 255}));
    }
  }
}

TEST(BadgeScaling, TransparentNeighboursLowerAlphaWithoutDarkening) {
  // A checkerboard of opaque red and transparent black, halved: every pixel half-covered red.
  gtk::RgbaImage checker = gtk::RgbaImage::transparent(32, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = (y % 2); x < 32; x += 2) {
      const auto i = static_cast<std::size_t>(y * 32 + x) * 4;
      checker.pixels[i] = 255;
      checker.pixels[i + 3] = 255;
    }
  }
  // Each 2 x 2 block holds two opaque red pixels and two transparent ones. Weighting colour by
  // alpha keeps red at 255 and gives alpha 510 / 4 = 127.5, rounded to 128; a plain average would
  // halve the red as well.
  const auto half = gtk::scale_image(checker, 16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(at(half, x, y), (Pixel{255, 0, 0, 128}));
  }
  // Uneven steps (32 to 12) still average by covered area: a uniform image stays uniform.
  const auto uneven = gtk::scale_image(filled(32, 32, {40, 80, 120, 200}), 12, 12);
  EXPECT_EQ(at(uneven, 5, 7), (Pixel{40, 80, 120, 200}));
  // A zero width yields an image with no pixels rather than a failure.
  EXPECT_EQ(gtk::scale_image(checker, 0, 5).pixels.size(), 0u);
}
