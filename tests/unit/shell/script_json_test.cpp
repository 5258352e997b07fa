#include "src/script_json.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvaro::shell {
namespace {

TEST(JsonString, EscapesWhatJsonRequiresAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/text", "\"plain/text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\path", "\"C:\\\\path\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x0b\x1f", 4), "\"\\u0000\\u0001\\u000b\\u001f\""},
      {"\x7f \x20", "\"\x7f  \""},
      // Persian with a zero-width non-joiner, and the line and paragraph separators, as UTF-8.
      {"\u0646\u0645\u200C\u0647\u0627", "\"\u0646\u0645\u200C\u0647\u0627\""},
      {"\u2028\u2029", "\"\u2028\u2029\""},
  };
  for (const auto& [text, json] : cases) {
    EXPECT_EQ(json_string(text), json) << text;
  }
}

TEST(JsonString, ABrokenByteBecomesTheReplacementCharacterInsteadOfFailing) {
  EXPECT_EQ(json_string("a\377b\330"), "\"a\uFFFDb\uFFFD\"");
}

TEST(ScriptJson, KeepsTheValuesMemberOrderWithoutWhiteSpace) {
  nlohmann::ordered_json value;
  value["z"] = nullptr;
  value["a"] = {true, 1, "x"};
  EXPECT_EQ(script_json(value), R"({"z":null,"a":[true,1,"x"]})");
}

}  // namespace
}  // namespace kelvaro::shell
