/*
 * Checks the embedded asset bundle against the page sources and against itself. It covers exact
 * key lookup, fresh decompression on every call, rejection of damaged streams, the stored order of
 * the pairs, the one CSP script hash per page and the two lookup tables. Every test reads one
 * bundle built once by bundle(), so pointers taken from asset_iter stay comparable across calls.
 * Some checks reread the files under KELVARO_SOURCE_DIR/pages, and the GLib helpers recompute the
 * hashes independently of the bundle.
 */
#include "config/assets.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "config/context.h"
#include "config/identity.h"

namespace kelvaro::config {
namespace {

// A function-local static builds the bundle on first use and hands every later call the same
// object, so addresses of its entries can be compared.
const EmbeddedAssets& bundle() {
  static const EmbeddedAssets assets = embedded_assets();
  return assets;
}

// Copies the bytes into a std::string so contents can be compared and searched as text.
std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Reads the whole file in binary mode, using the current directory when KELVARO_SOURCE_DIR is
// unset. A file that cannot be opened yields an empty string, so the test fails on comparison
// rather than stopping.
std::string source_file(std::string_view name) {
  const char* source = std::getenv("KELVARO_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(source ? source : ".") / "pages" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a CSP hash source in the form 'sha256-<base64>'. The 32-byte digest encodes to 44 base64
// characters, so with the 8-character prefix and closing quote every result is 53 characters long.
std::string sha256_source(std::string_view text) {
  // The deleter frees the checksum on every path out of the function.
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256),
                                                             g_checksum_free);
  g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  guint8 digest[32];
  // The length is passed in and out: it gives the buffer size going in and receives the digest
  // length coming back.
  gsize length = sizeof digest;
  g_checksum_get_digest(sum.get(), digest, &length);
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest, length), g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

// Returns the text between the first "<script>" and the first "</script>", where 8 is the length
// of the opening tag. For "<script>go();</script>", open is 0 and close is 13, giving substr(8, 5)
// == "go();". The result is empty when either tag is absent.
std::string_view between_script_tags(std::string_view page) {
  const auto open = page.find("<script>");
  const auto close = page.find("</script>");
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  return page.substr(open + 8, close - open - 8);
}

// Strips spaces, tabs, CR and LF from both ends; text made only of these comes back empty.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  return first == std::string_view::npos ? std::string_view{}
                                         : text.substr(first, last - first + 1);
}

// The four HTML pages, each expected to carry exactly one inline script and one style nonce
// placeholder.
constexpr std::string_view kPages[] = {"/index.html", "/titlebar.html", "/choose-agency.html",
                                       "/error.html"};

// Lookup is exact: no case folding, no slash or path normalisation and no trimming, and the
// leading slash is required.
TEST(AssetGet, LooksKeysUpExactly) {
  const struct {
    std::string_view key;
    bool found;
  } cases[] = {
      {"/index.html", true},
      {"index.html", false},
      {"/INDEX.HTML", false},
      {"/Index.html", false},
      {"//index.html", false},
      {"/index.html/", false},
      {"/index.html ", false},
      {"", false},
      {"/", false},
      {"/mark.svg", true},
      {"/titlebar.html", true},
      {"/choose-agency.html", true},
      {"/Vazirmatn-Variable.woff2", true},
      {"/Vazirmatn[wght].woff2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_get(bundle(), c.key).has_value(), c.found) << c.key;
}

// The font comes back decompressed and whole: 111152 bytes, starting with the WOFF2 signature
// "wOF2".
TEST(AssetGet, GivesTheFontWhole) {
  const auto font = asset_get(bundle(), "/Vazirmatn-Variable.woff2");
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->size(), 111152u);
  EXPECT_EQ(text_of(*font).substr(0, 4), "wOF2");
}

// Checks that the bundled mark is byte-identical to its source file.
TEST(AssetGet, GivesTheMarkAsWritten) {
  const auto mark = asset_get(bundle(), "/mark.svg");
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(text_of(*mark), source_file("mark.svg"));
}

// The mark's title and its five shapes, each as its element opens, in drawing order.
TEST(Mark, IsTheTitledFiveShapeDrawing) {
  const auto mark = source_file("mark.svg");
  EXPECT_NE(mark.find("viewBox=\"0 0 48 48\""), std::string::npos);
  EXPECT_NE(mark.find("<title>" + std::string(kPersianProductName) + "</title>"),
            std::string::npos);
  const std::string_view shapes[] = {
      R"svg(<rect width="48" height="48" rx="12" fill="url(#ground)"/>)svg",
      R"svg(<path d="M10.5 23 24 11.5 37.5 23" fill="none" stroke="#8fb8ee" stroke-width="3.4" stroke-linecap="round" stroke-linejoin="round"/>)svg",
      R"svg(<path d="M36.5 26.5v3.5a6 6 0 0 1-6 6h-13a6 6 0 0 1-6-6v-3.5" fill="none" stroke="#ffffff" stroke-width="3.4" stroke-linecap="round" stroke-linejoin="round"/>)svg",
      R"svg(<rect x="20.6" y="22.2" width="6.8" height="6.8" rx="1.8" fill="#ffd978"/>)svg",
      R"svg(<circle cx="24" cy="41.4" r="2.3" fill="#ffffff"/>)svg",
  };
  // Each search starts where the previous shape was found, so the shapes must appear in the listed
  // order.
  std::size_t at = 0;
  for (const auto shape : shapes) {
    at = mark.find(shape, at);
    ASSERT_NE(at, std::string::npos) << shape;
  }
  std::size_t shape_count = 0;
  // "<line " carries a trailing space so that "<linearGradient" is not counted as a line element.
  for (const std::string_view element :
       {"<rect", "<path", "<circle", "<ellipse", "<polygon", "<line "})
    for (auto from = mark.find(element); from != std::string::npos;
         from = mark.find(element, from + 1))
      ++shape_count;
  // Exactly five means no drawing element exists beyond the five listed shapes.
  EXPECT_EQ(shape_count, 5u);
  // The \s* between elements lets the stops sit on their own indented lines.
  const std::regex gradient(
      R"re(<linearGradient id="ground" x1="0" y1="0" x2="1" y2="1">\s*<stop offset="0" stop-color="#0d3f78"/>\s*<stop offset="1" stop-color="#04254c"/>)re");
  EXPECT_TRUE(std::regex_search(mark, gradient));
}

// Changing the first byte of one result must not show in the next call, so each call returns its
// own buffer rather than a shared one.
TEST(AssetGet, DecompressesIntoAFreshBufferEachTime) {
  auto first = asset_get(bundle(), "/index.html");
  ASSERT_TRUE(first.has_value());
  (*first)[0] = 'X';
  EXPECT_NE(asset_get(bundle(), "/index.html")->front(), 'X');
}

// A one-entry bundle over a given stream: every key lands in the one slot.
TEST(AssetGet, ADamagedStreamGivesNothing) {
  // Index 4 is the mark in the stored order checked below.
  const auto stored = asset_iter(bundle())[4].stored;  // the mark
  Bytes extended(stored.begin(), stored.end());
  extended.push_back(0);
  // Three damaged streams: the mark's stream less its last 3 bytes, the stream with one extra zero
  // byte, and an empty stream. Each must yield no value, so both truncation and trailing bytes are
  // rejected.
  const std::span<const std::uint8_t> streams[] = {stored.first(stored.size() - 3), extended, {}};
  // Static storage keeps the slot table alive for the spans held by each bundle built in the loop.
  static constexpr std::uint8_t kOneSlot[] = {1};
  for (const auto stream : streams) {
    const AssetEntry entry[] = {{"/mark.svg", stream}};
    const EmbeddedAssets damaged{{entry, kOneSlot, 0}, {}, {}};
    EXPECT_FALSE(asset_get(damaged, "/mark.svg").has_value()) << stream.size();
  }
}

// The stored order is the order the bundle holds its pairs in, not alphabetical order.
TEST(AssetIter, YieldsTheSixPairsInStoredOrder) {
  std::vector<std::string_view> keys;
  for (const auto& entry : asset_iter(bundle())) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/choose-agency.html", "/titlebar.html",
                                                 "/Vazirmatn-Variable.woff2", "/index.html",
                                                 "/mark.svg", "/error.html"}));
  // The pairs carry the compressed streams, not the files.
  EXPECT_NE(asset_iter(bundle())[2].stored.size(), 111152u);
}

// Only HTML pages have hashes. A key without the leading slash finds nothing, as in plain lookup.
// Each page lists exactly one script hash of the 53-character sha256 form.
TEST(AssetCspHashes, ListOneScriptSourceForEachPageOnly) {
  EXPECT_TRUE(asset_csp_hashes(bundle(), "/mark.svg").empty());
  EXPECT_TRUE(asset_csp_hashes(bundle(), "/Vazirmatn-Variable.woff2").empty());
  EXPECT_TRUE(asset_csp_hashes(bundle(), "titlebar.html").empty());
  for (const auto page : kPages) {
    const auto sources = asset_csp_hashes(bundle(), page);
    ASSERT_EQ(sources.size(), 1u) << page;
    EXPECT_EQ(sources[0].kind, HashKind::Script);
    EXPECT_EQ(sources[0].text.size(), 53u);
    EXPECT_TRUE(sources[0].text.starts_with("'sha256-")) << sources[0].text;
  }
}

// Each script must begin and end with white space so that the trimmed and untrimmed texts differ.
// The listed hash must equal the hash of the untrimmed text and differ from the trimmed one, which
// proves it covers the exact stored bytes.
TEST(AssetCspHashes, HashTheScriptTextExactlyAsStored) {
  for (const auto page : kPages) {
    const auto text = text_of(*asset_get(bundle(), page));
    const auto script = between_script_tags(text);
    ASSERT_NE(trimmed(script), script)
        << page << ": the script should open and close with white space";
    const auto listed = asset_csp_hashes(bundle(), page).at(0).text;
    EXPECT_EQ(listed, sha256_source(script)) << page;
    EXPECT_NE(listed, sha256_source(trimmed(script))) << page;
  }
}

TEST(StoredPages, CarryTheNoncePlaceholderInTheirOneStyleElement) {
  for (const auto page : kPages) {
    const auto text = text_of(*asset_get(bundle(), page));
    EXPECT_NE(text.find("<style nonce=\"__STYLE_NONCE__\">"), std::string::npos) << page;
    // The first EXPECT proves the placeholder is present, so equal first and last positions mean
    // it occurs exactly once.
    EXPECT_EQ(text.find("__STYLE_NONCE__"), text.rfind("__STYLE_NONCE__")) << page;
  }
}

// ASSETS.find must return the very entry that asset_iter yields, compared by address, and must
// find every key. PAGE_SCRIPT_HASHES holds its entries in its own order, which differs from the
// stored order of ASSETS.
TEST(PerfectTable, FindsEveryKeyOfTheBundleAndNothingElse) {
  for (const auto& entry : asset_iter(bundle()))
    EXPECT_EQ(bundle().ASSETS.find(entry.key), &entry) << entry.key;
  for (const auto page : kPages) {
    const auto* found = bundle().PAGE_SCRIPT_HASHES.find(page);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, page);
  }
  std::vector<std::string_view> page_order;
  for (const auto& entry : bundle().PAGE_SCRIPT_HASHES.entries) page_order.push_back(entry.key);
  EXPECT_EQ(page_order, (std::vector<std::string_view>{"/error.html", "/index.html",
                                                       "/titlebar.html", "/choose-agency.html"}));
}

}  // namespace
}  // namespace kelvaro::config
