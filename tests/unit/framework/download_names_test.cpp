/*
 * Tests how a download gets its folder and its file name. The folder comes from an XDG-style value
 * or from the home folder. The name comes from a Content-Disposition header, a suggested name or
 * the address's last path segment, in that order. safe_file_name then cleans that name to a byte
 * limit, and numbered_name renames it on a clash. When no source names anything, the expected
 * result is "download". Each table prints its input on failure, so the failing row can be found.
 */
#include "framework/gtk/download_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvaro::framework::gtk {
namespace {

// The byte limit passed in most cases. The long-name test checks that results never exceed it.
constexpr std::size_t kLongest = 255;

// The XDG value is used only when it is absolute and is not the home folder. "/home/u/" still
// counts as the home folder despite its trailing slash. With home "/", the default is
// "/Downloads", with no doubled slash.
TEST(DownloadFolder, IsTheXdgFolderUnlessItIsUnsetRelativeOrTheHomeFolder) {
  EXPECT_EQ(download_folder("/home/u/دانلودها", "/home/u"), "/home/u/دانلودها");
  EXPECT_EQ(download_folder(std::nullopt, "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_folder("Downloads", "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_folder("/home/u/", "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_folder(std::nullopt, "/"), "/Downloads");
}

// filename* beats filename in any position and any letter case, and it is decoded from
// charset'language'percent-escapes. iso-8859-1 is re-encoded as UTF-8, so %A3 becomes "£". Three
// things fall back to the plain name: bytes that are not valid UTF-8, a bad escape, or an
// unsupported charset. Quoted names honour backslash escapes and inner semicolons. A missing or
// empty name gives nullopt, as do quoted semicolons in other parameters.
TEST(NameFromDisposition, PrefersTheExtendedNameAndUnquotesThePlainOne) {
  struct Case {
    const char* header;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"attachment; filename=\"contract.pdf\"; filename*=UTF-8''%D9%82%D8%B1%D8%A7%D8%B1%D8%AF%D8%A7%D8%AF.pdf",
       "قرارداد.pdf"},
      // The extended name wins wherever it stands, and parameter names ignore case.
      {"attachment; FILENAME*=utf-8'fa'%D9%81.txt; filename=plain.txt", "ف.txt"},
      {"attachment; filename*=iso-8859-1'en'%A3%20rates.txt", "£ rates.txt"},
      // An extended name that does not decode leaves the plain one.
      {"attachment; filename*=UTF-8''%FF%FE.txt; filename=fallback.txt", "fallback.txt"},
      {"attachment; filename*=UTF-8''bad%zz.txt; filename=fallback.txt", "fallback.txt"},
      {"attachment; filename*=koi8-r''%C1.txt; filename=fallback.txt", "fallback.txt"},
      {"attachment; filename=\"a \\\"quoted\\\" name; with semicolon.csv\"",
       "a \"quoted\" name; with semicolon.csv"},
      {"inline; filename=report.xlsx", "report.xlsx"},
      {"attachment; filename=\"گزارش ماه.xlsx\"", "گزارش ماه.xlsx"},
      {"attachment", std::nullopt},
      {"attachment; filename=\"\"", std::nullopt},
      {"attachment; size=12; creation-date=\"x; y\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(name_from_disposition(c.header), c.name) << c.header;
}

// Query and fragment are dropped before the last segment is percent-decoded. A '%' without two hex
// digits stays literal, as in "100%.txt". A trailing slash, no path or a data: address gives
// nullopt. A blob: address yields the segment after its inner origin.
TEST(NameFromAddress, IsTheLastSegmentOfThePathDecoded) {
  struct Case {
    const char* address;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"https://kelvaro.com/files/%DA%AF%D8%B2%D8%A7%D8%B1%D8%B4.pdf?v=2#top", "گزارش.pdf"},
      {"https://kelvaro.com/export/data", "data"},
      {"https://kelvaro.com/export/", std::nullopt},
      {"https://kelvaro.com", std::nullopt},
      {"https://kelvaro.com/100%.txt", "100%.txt"},
      {"blob:https://kelvaro.com/0f2c7e", "0f2c7e"},
      {"data:application/zip;base64,UEsDBA==", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(name_from_address(c.address), c.name) << c.address;
}

// Both '/' and '\' become '_'. Leading dots and spaces are then stripped, so "../../.bashrc"
// becomes ".._.._.bashrc" and then "_.._.bashrc". C0, C1, DEL and NUL are dropped, and so are bidi
// and invisible marks. Each invalid UTF-8 byte becomes '_'. A name left empty becomes "download".
TEST(SafeFileName, KeepsLettersAndDropsWhatCouldHarm) {
  // ZWNJ survives cleaning, unlike the other invisible format characters in these cases.
  const std::string zwnj = "\u200c";
  struct Case {
    std::string raw;
    std::string safe;
  };
  const Case cases[] = {
      {"قرارداد اجاره" + zwnj + "ای.pdf", "قرارداد اجاره" + zwnj + "ای.pdf"},
      {"../../.bashrc", "_.._.bashrc"},
      {"..\\..\\boot.ini", "_.._boot.ini"},
      {".hidden", "hidden"},
      {" . .x", "x"},
      {"line\nbreak\tand\177del\u0085.txt", "linebreakanddel.txt"},
      {std::string("nul\0byte", 8), "nulbyte"},
      // Reordering characters would show "invoice\u202Efdp.exe" as "invoiceexe.pdf".
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"\u2066a\u2069\u200f\u200e\u061c\ufeffb", "ab"},
      {"bad\377\376bytes\300\257.txt", "bad__bytes__.txt"},
      {"", "download"},
      {"...", "download"},
      {"\u202e", "download"},
      {"  padded  ", "padded"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_file_name(c.raw, kLongest), c.safe) << c.raw;
}

// An extension is kept only when it is short enough. Here "a." plus 40 x's would need 41 bytes of
// extension, which is more than the 12-byte limit. So the name is cut as plain text to "a." and
// ten x's.
TEST(SafeFileName, ALongNameIsCutBetweenCharactersAndKeepsItsExtension) {
  std::string persian;
  for (int i = 0; i < 200; ++i) persian += "گ";  // two bytes each
  const std::string name = safe_file_name(persian + ".pdf", kLongest);
  EXPECT_LE(name.size(), kLongest);
  // 200 letters of two bytes plus ".pdf" is 404 bytes. Under the limit of 255, that leaves 251
  // bytes for the stem, which would split a letter, so 250 bytes remain. The limit of 10 leaves 6
  // bytes, which is three letters.
  EXPECT_EQ(name, persian.substr(0, 250) + ".pdf");
  // An odd limit cannot end in the middle of a letter.
  EXPECT_EQ(safe_file_name(persian + ".pdf", 10), "گگگ.pdf");
  // An "extension" that is most of the name is no extension.
  EXPECT_EQ(safe_file_name("a." + std::string(40, 'x'), 12), "a." + std::string(10, 'x'));
}

// A source counts only if cleaning leaves something. The suggested " " yields nothing, so the
// address is used.
TEST(DownloadFileName, TakesTheFirstSourceThatNamesSomething) {
  EXPECT_EQ(download_file_name("attachment; filename=a.pdf", "b.pdf", "https://x/c.pdf", kLongest),
            "a.pdf");
  EXPECT_EQ(download_file_name("attachment", "b.pdf", "https://x/c.pdf", kLongest), "b.pdf");
  EXPECT_EQ(download_file_name(std::nullopt, " ", "https://x/c.pdf", kLongest), "c.pdf");
  EXPECT_EQ(download_file_name(std::nullopt, "", "https://x/", kLongest), "download");
  // The header's "../x" still passes through safe_file_name: '/' becomes '_' and the leading dots
  // go.
  EXPECT_EQ(download_file_name("attachment; filename=\"../x\"", "", "", kLongest), "_x");
}

// n = 0 leaves the name unchanged. Otherwise " (n)" goes before the extension, and ".tar.gz" stays
// whole. A dotted tail containing a space is not an extension. The stem is cut to fit. For
// example, " (3).pdf" takes 8 of 14 bytes and leaves "abcdef". Under a limit of 11, one two-byte
// letter fits.
TEST(NumberedName, NumbersTheStemAndKeepsTheExtension) {
  struct Case {
    const char* name;
    unsigned n;
    std::size_t longest;
    const char* numbered;
  };
  const Case cases[] = {
      {"قرارداد.pdf", 0, kLongest, "قرارداد.pdf"},
      {"قرارداد.pdf", 1, kLongest, "قرارداد (1).pdf"},
      {"report", 12, kLongest, "report (12)"},
      {"backup.tar.gz", 2, kLongest, "backup (2).tar.gz"},
      {"notes.v2 draft", 1, kLongest, "notes.v2 draft (1)"},
      {"abcdefgh.pdf", 3, 14, "abcdef (3).pdf"},
      {"گگگگ.pdf", 1, 11, "گ (1).pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbered_name(c.name, c.n, c.longest), c.numbered) << c.name << " " << c.n;
  }
}

}  // namespace
}  // namespace kelvaro::framework::gtk
