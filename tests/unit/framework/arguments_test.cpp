/*
 * Tests the readers that take one named field from a command's payload. Each test checks both the
 * value and the exact error text "invalid args `key` for command `cmd`: reason", plus the
 * framework's fixed texts for refused, unknown and unanswered commands.
 */
#include <gtest/gtest.h>

#include "framework/invoke.h"

namespace fw = kelvaro::framework;
using nlohmann::json;

namespace {

// Parses the JSON text of a test case into a Payload.
fw::Payload args(std::string_view text) { return json::parse(text); }

// Success gives an empty string, so an expected error of "" means the reader accepted the payload.
std::string error_of(const auto& result) { return result ? "" : result.error().message; }

}  // namespace

// The reason names the JSON type that was found, and for a scalar also its value, as in `string
// "x"` or `integer 1`. A missing key and a payload that is not an object give the same reason.
TEST(ArgumentReaders, RequiredBool) {
  struct Case {
    std::string payload;
    std::optional<bool> value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"dark":true})", true, ""},
      {R"({"dark":false,"other":1})", false, ""},
      {R"({})", std::nullopt, "invalid args `dark` for command `page_state`: missing field `dark`"},
      {R"({"dark":null})", std::nullopt,
       "invalid args `dark` for command `page_state`: invalid type: null, expected a boolean"},
      {R"({"dark":"x"})", std::nullopt,
       R"(invalid args `dark` for command `page_state`: invalid type: string "x", expected a boolean)"},
      {R"({"dark":1})", std::nullopt,
       "invalid args `dark` for command `page_state`: invalid type: integer 1, expected a boolean"},
      {R"({"dark":[]})", std::nullopt,
       "invalid args `dark` for command `page_state`: invalid type: array, expected a boolean"},
      // A payload that is no object holds no keys.
      {R"([true])", std::nullopt,
       "invalid args `dark` for command `page_state`: missing field `dark`"},
  };
  // The error is compared for every case, but the value only where one is expected.
  for (const auto& c : cases) {
    auto result = fw::bool_argument(args(c.payload), "dark", "page_state");
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(error_of(result), c.error);
    if (c.value) {
      EXPECT_EQ(result.value(), *c.value);
    }
  }
}

// An absent or null key succeeds with no value. Integers from 0 to 4294967295 are accepted, and
// floats are refused even when whole: 3.0 is refused, and 1e2 is reported as 100.0.
TEST(ArgumentReaders, OptionalCountTakesOnlyWholeNumbersInRange) {
  struct Case {
    std::string payload;
    std::optional<std::uint32_t> value;
    std::string reason;  // empty: accepted
  };
  const std::string prefix = "invalid args `unread` for command `page_state`: ";
  const std::vector<Case> cases = {
      {R"({})", std::nullopt, ""},
      {R"({"unread":null})", std::nullopt, ""},
      {R"({"unread":0})", 0u, ""},
      {R"({"unread":4294967295})", 4294967295u, ""},
      {R"({"unread":4294967296})", std::nullopt,
       "invalid value: integer 4294967296, expected an unsigned 32-bit integer"},
      {R"({"unread":-1})", std::nullopt,
       "invalid value: integer -1, expected an unsigned 32-bit integer"},
      {R"({"unread":3.0})", std::nullopt,
       "invalid type: floating-point number 3.0, expected an unsigned 32-bit integer"},
      {R"({"unread":1e2})", std::nullopt,
       "invalid type: floating-point number 100.0, expected an unsigned 32-bit integer"},
      {R"({"unread":"3"})", std::nullopt,
       R"(invalid type: string "3", expected an unsigned 32-bit integer)"},
      {R"({"unread":true})", std::nullopt,
       "invalid type: boolean true, expected an unsigned 32-bit integer"},
      {R"({"unread":{}})", std::nullopt,
       "invalid type: object, expected an unsigned 32-bit integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto result = fw::optional_u32_argument(args(c.payload), "unread", "page_state");
    if (c.reason.empty()) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result.value(), c.value);
    } else {
      EXPECT_EQ(error_of(result), prefix + c.reason);
    }
  }
}

// A signed 64-bit 7 is read as 7, while a signed -4 is refused.
TEST(ArgumentReaders, OptionalCountTakesASignedNonNegativeInteger) {
  // A payload built in the program holds small counts as signed integers.
  const fw::Payload built = nlohmann::json{{"unread", std::int64_t{7}}};
  EXPECT_EQ(fw::optional_u32_argument(built, "unread", "page_state").value(), 7u);
  const fw::Payload negative = nlohmann::json{{"unread", std::int64_t{-4}}};
  EXPECT_FALSE(fw::optional_u32_argument(negative, "unread", "page_state"));
}

// An empty string is a valid value, but null and false are not strings.
TEST(ArgumentReaders, RequiredString) {
  EXPECT_EQ(fw::string_argument(args(R"({"action":""})"), "action", "window_action").value(), "");
  EXPECT_EQ(fw::string_argument(args(R"({"action":"back"})"), "action", "window_action").value(),
            "back");
  EXPECT_EQ(
      error_of(fw::string_argument(args(R"({"action":null})"), "action", "window_action")),
      "invalid args `action` for command `window_action`: invalid type: null, expected a string");
  EXPECT_EQ(
      error_of(fw::string_argument(args(R"({"action":false})"), "action", "window_action")),
      "invalid args `action` for command `window_action`: invalid type: boolean false, expected a string");
}

// A RawBytes payload is refused by every reader with the same reason, whatever the key.
TEST(ArgumentReaders, RawBytesRefuseEveryKey) {
  const fw::Payload raw = fw::RawBytes{1, 2, 3};
  const std::string reason = "invalid type: raw bytes, expected a JSON object";
  EXPECT_EQ(error_of(fw::bool_argument(raw, "dark", "c")),
            "invalid args `dark` for command `c`: " + reason);
  EXPECT_EQ(error_of(fw::optional_u32_argument(raw, "unread", "c")),
            "invalid args `unread` for command `c`: " + reason);
  EXPECT_EQ(error_of(fw::string_argument(raw, "address", "c")),
            "invalid args `address` for command `c`: " + reason);
}

// Each text puts the command name in the same place in a fixed sentence.
TEST(FrameworkTexts, NameTheCommand) {
  EXPECT_EQ(fw::refused_text("toggle_pin"), "command toggle_pin is not allowed here");
  EXPECT_EQ(fw::not_found_text("window:close"), "command window:close not found");
  EXPECT_EQ(fw::not_answered_text("toggle_pin"), "command toggle_pin was not answered");
}
