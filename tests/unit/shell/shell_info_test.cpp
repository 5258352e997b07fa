#include "src/shell_info.h"

#include <gtest/gtest.h>

#include <string>

#include "src/labels.h"

namespace kelvaro::shell {
namespace {

Url url_of(std::string_view text) { return Url::parse(text).value(); }

// The Persian product name, spelled here by its code points.
constexpr const char* kPersianName = "\u06A9\u0644\u0648\u0627\u0631\u0648";

TEST(ShellInfoText, IsCompactJsonInKeyOrder) {
  const Places places{url_of("https://kelvaro.com"), "kelvaro.com"};
  const ShellInfo info = make_shell_info(places, url_of("https://acme.kelvaro.com/panel"),
                                         url_of("https://kelvaro.com/login/app"));
  EXPECT_EQ(shell_info_json(info),
            std::string("{\"gateways\":[\"pay.sepanta-gateway.ir\",\"card.sepanta-network.ir\"],"
                        "\"home\":\"https://acme.kelvaro.com/panel\",\"name\":\"") +
                kPersianName +
                "\",\"root\":\"kelvaro.com\",\"start\":\"https://kelvaro.com/login/app\","
                "\"version\":\"0.6.2\"}");
}

// Every string member carries the same text, so the table shows each member's escaping in the
// exact text the page script receives.
TEST(ShellInfoText, EveryStringMemberIsEscapedAsJsonRequiresAndNoFurther) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"https://kelvaro.com/a/b", "\"https://kelvaro.com/a/b\""},
      // Persian with a zero-width non-joiner, kept as it is.
      {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
       "\"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645\""},
      {"say \"hi\" C:\\x", "\"say \\\"hi\\\" C:\\\\x\""},
      {std::string("\b\t\n\f\r\x00\x01\x1f", 8), "\"\\b\\t\\n\\f\\r\\u0000\\u0001\\u001f\""},
      {"\x7f\u2028\u2029</script>", "\"\x7f\u2028\u2029</script>\""},
  };
  for (const auto& c : cases) {
    const ShellInfo info{.gateways = {c.text, c.text},
                         .home = c.text,
                         .name = c.text,
                         .root = c.text,
                         .start = c.text,
                         .version = c.text};
    const std::string& j = c.json;
    EXPECT_EQ(shell_info_json(info), "{\"gateways\":[" + j + "," + j + "],\"home\":" + j +
                                         ",\"name\":" + j + ",\"root\":" + j + ",\"start\":" + j +
                                         ",\"version\":" + j + "}")
        << c.json;
  }
}

TEST(ShellInfoText, ValuesWithControlsStayOnOneLine) {
  ShellInfo info;
  info.root = "line\nbreak\r";
  const std::string json = shell_info_json(info);
  EXPECT_EQ(json.find('\n'), std::string::npos);
  EXPECT_EQ(json.find('\r'), std::string::npos);
  EXPECT_NE(json.find("\"root\":\"line\\nbreak\\r\""), std::string::npos);
}

TEST(ShellPlaceholder, EveryOccurrenceIsReplacedInOnePass) {
  const std::string page_script = "// __SHELL__\n(() => { Object.freeze(__SHELL__); })();\n";
  const std::string json = R"({"home":"https://kelvaro.com/__SHELL__/x"})";
  EXPECT_EQ(replace_shell_placeholder(page_script, json),
            "// " + json + "\n(() => { Object.freeze(" + json + "); })();\n");
}

TEST(ShellPlaceholder, ScansLeftToRightWithoutOverlaps) {
  EXPECT_EQ(replace_shell_placeholder("__SHELL__SHELL__", "{}"), "{}SHELL__");
  EXPECT_EQ(replace_shell_placeholder("___SHELL__", "{}"), "_{}");
  EXPECT_EQ(replace_shell_placeholder("__SHELL_", "{}"), "__SHELL_");
  EXPECT_EQ(replace_shell_placeholder("", "{}"), "");
}

TEST(Labels, NameWebViewsAfterTheirWindowAndNeverReuseAnExtraWindowsNumber) {
  EXPECT_EQ(bar_label("main"), "bar-main");
  EXPECT_EQ(page_label("w12"), "page-w12");
  const std::uint64_t before = WINDOW_COUNTER.load();
  EXPECT_EQ(next_extra_window_label(), "w" + std::to_string(before + 1));
  EXPECT_EQ(next_extra_window_label(), "w" + std::to_string(before + 2));
}

}  // namespace
}  // namespace kelvaro::shell
