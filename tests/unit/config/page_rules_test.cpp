/*
 * Tests store_page, which turns a page into either a StoredPage or a PageFault. A stored page has
 * its one style element carrying the __STYLE_NONCE__ placeholder and keeps the text of its one
 * inline script. A refused page carries a reason and the line where it was found. Comments, script
 * contents and quoted attribute values must not be read as markup. script_hash_source is checked
 * on inputs whose SHA-256 digests are known.
 */
#include "config/bundler/page_rules.h"

#include <gtest/gtest.h>

#include "config/bundler/script_hash.h"

namespace kelvaro::bundler {
namespace {

std::string page(std::string_view head, std::string_view body) {
  return "<!doctype html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n" + std::string(head) +
         "\n</head>\n<body>\n" + std::string(body) + "\n</body>\n</html>\n";
}

constexpr std::string_view kStyle = "<style>p { color: red; }</style>";
constexpr std::string_view kScript = "<script>\n  go();\n</script>";

TEST(PageRules, StoredPageGetsThePlaceholderAndKeepsTheScriptText) {
  const auto stored = store_page(page(kStyle, kScript));
  ASSERT_TRUE(std::holds_alternative<StoredPage>(stored));
  const auto& result = std::get<StoredPage>(stored);
  EXPECT_EQ(result.text,
            page("<style nonce=\"__STYLE_NONCE__\">p { color: red; }</style>", kScript));
  // The script text is everything between <script> and </script>, kept byte for byte with its
  // newlines and indentation.
  EXPECT_EQ(result.script_text, "\n  go();\n");
}

// An existing placeholder nonce is left alone. A tag in capitals comes back in lower case. Any
// other nonce value is replaced. Other attributes keep their place, with the nonce added after
// them.
TEST(PageRules, StyleNonceBecomesThePlaceholder) {
  const struct {
    std::string_view style;
    std::string_view stored;
  } cases[] = {
      {"<style nonce=\"__STYLE_NONCE__\">", "<style nonce=\"__STYLE_NONCE__\">"},
      {"<STYLE>", "<style nonce=\"__STYLE_NONCE__\">"},
      {"<style nonce=\"abc\">", "<style nonce=\"__STYLE_NONCE__\">"},
      {"<style media=\"screen\">", "<style media=\"screen\" nonce=\"__STYLE_NONCE__\">"},
  };
  for (const auto& c : cases) {
    const auto stored = store_page(page(std::string(c.style) + "a{}</style>", kScript));
    ASSERT_TRUE(std::holds_alternative<StoredPage>(stored)) << c.style;
    EXPECT_EQ(std::get<StoredPage>(stored).text,
              page(std::string(c.stored) + "a{}</style>", kScript));
  }
}

// Each page must be stored, not refused, and its script must come back unchanged. "--->" still
// ends a comment, only the exact "</script>" ends a script, and markup inside quotes, comments or
// an end tag's attribute is not counted.
TEST(PageRules, MarkupInsideScriptsAndCommentsIsNotCounted) {
  const struct {
    std::string_view what;
    std::string_view head;
    std::string_view script;
  } cases[] = {
      {"a comment", "<!-- <script src=\"x.js\"></script> -->", "go();"},
      {"a comment with dashes before its end", "<!-- <p onclick=\"x\"> --->", "go();"},
      {"markup in the script's strings", "", "const s = '<style onclick=\"x\">';"},
      {"a longer end tag does not end the script", "", "const s = '</scripts>'; go();"},
      {"an end tag's quoted attribute", "<p></p title=\"<script>\">", "go();"},
  };
  for (const auto& c : cases) {
    const auto stored = store_page(page(std::string(kStyle) + "\n" + std::string(c.head),
                                        "<script>" + std::string(c.script) + "</script>"));
    ASSERT_TRUE(std::holds_alternative<StoredPage>(stored))
        << c.what << ": " << std::get<PageFault>(stored).reason;
    EXPECT_EQ(std::get<StoredPage>(stored).script_text, c.script) << c.what;
  }
}

TEST(PageRules, RefusesPagesThatBreakTheRules) {
  const struct {
    std::string what;
    std::string html;
    std::size_t line;
    std::string reason;
  } cases[] = {
      {"style attribute", page(kStyle, "<p style=\"color: red\">x</p>\n" + std::string(kScript)), 7,
       "a style attribute on <p>"},
      {"style attribute in capitals",
       page(kStyle, "<div STYLE=color:red></div>" + std::string(kScript)), 7,
       "a style attribute on <div>"},
      {"event handler", page(kStyle, "<button onclick=\"go()\">x</button>" + std::string(kScript)),
       7, "an inline event-handler attribute \"onclick\" on <button>"},
      {"event handler in capitals", page(kStyle, "<body ONLOAD='go()'>" + std::string(kScript)), 7,
       "an inline event-handler attribute \"onload\" on <body>"},
      {"two scripts", page(kStyle, std::string(kScript) + "\n<script>more();</script>"), 10,
       "2 inline script elements where exactly one belongs"},
      {"no script", page(kStyle, "<p>x</p>"), 1,
       "0 inline script elements where exactly one belongs"},
      {"external script", page(kStyle, "<script src=\"app.js\"></script>\n" + std::string(kScript)),
       7, "an external script"},
      {"script with attributes", page(kStyle, "<script type=\"module\">go();</script>"), 7,
       "a script element with attributes (\"type\")"},
      {"two styles", page(std::string(kStyle) + "\n" + std::string(kStyle), kScript), 5,
       "2 inline style elements where exactly one belongs"},
      {"no style", page("", kScript), 1, "0 inline style elements where exactly one belongs"},
      {"unclosed script", page(kStyle, "<script>go();"), 7, "a <script> element is not closed"},
      {"a comment closed by --!> that hides a script",
       page(kStyle, "<!-- old --!>\n<script>evil();</script>\n-->\n" + std::string(kScript)), 7,
       "a comment closed by \"--!>\": the browser ends the comment there and reads what follows as markup"},
      {"a comment closed by --!> that hides a handler",
       page(kStyle, "<!--\n--!><img src=x onerror=go()>-->\n" + std::string(kScript)), 8,
       "a comment closed by \"--!>\": the browser ends the comment there and reads what follows as markup"},
      {"an empty comment that ends at once",
       page(kStyle, "<!--><a onclick=go()>-->" + std::string(kScript)), 7,
       "an inline event-handler attribute \"onclick\" on <a>"},
      {"the nonce placeholder in the script",
       page(kStyle, "<script>\n  const nonce = '__STYLE_NONCE__';\n</script>"), 8,
       "the style-nonce placeholder __STYLE_NONCE__ inside the script: each response replaces it, so "
       "the script would no longer match its hash"},
      {"CR LF line ends", "<!doctype html>\r\n<html>\r\n" + page(kStyle, kScript), 1,
       "a CR line end: the browser turns CR into LF before it hashes the script, so pages keep LF line ends"},
      {"a comment opened in the script", page(kStyle, "<script>\n  if (a <!--b) go();\n</script>"),
       8, "\"<!--\" inside the script: the browser may then end the script elsewhere"},
  };
  for (const auto& c : cases) {
    const auto stored = store_page(c.html);
    ASSERT_TRUE(std::holds_alternative<PageFault>(stored)) << c.what;
    EXPECT_EQ(std::get<PageFault>(stored).reason, c.reason) << c.what;
    EXPECT_EQ(std::get<PageFault>(stored).line, c.line) << c.what;
  }
}

// Expects the quoted source form 'sha256-<base64>'. Its 53 characters are 44 for the padded base64
// of a 32-byte digest plus 9 for the prefix and the two quotes.
TEST(ScriptHash, IsTheQuotedBase64OfTheSha256) {
  // SHA-256 of "" and of "abc", from FIPS 180-2.
  EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(script_hash_source("abc").size(), 53u);
}

}  // namespace
}  // namespace kelvaro::bundler
