/*
 * Checks the bridge's wire formats. parse_bridge_call reads a JSON object whose "k", "u" and "c"
 * fields become key, document and command, with either a JSON "a" payload or a "b" byte array.
 * bridge_script fills the key into the injected script, and encode_reply puts the reply's outcome
 * before its JSON.
 */
#include <gtest/gtest.h>

#include "framework/gtk/bridge.h"

namespace fw = kelvaro::framework;
namespace gtk = kelvaro::framework::gtk;

TEST(BridgeMessage, CarriesKeyDocumentCommandAndPayload) {
  auto call = gtk::parse_bridge_call(
      R"({"k":"abc","u":"https://kelvaro.com/x","c":"page_state","a":{"dark":true}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->key, "abc");
  EXPECT_EQ(call->document, "https://kelvaro.com/x");
  EXPECT_EQ(call->command, "page_state");
  EXPECT_EQ(std::get<nlohmann::json>(call->payload), nlohmann::json({{"dark", true}}));
}

TEST(BridgeMessage, WithoutKeyStillParsesSoTheRefusalCanNameTheCommand) {
  auto call = gtk::parse_bridge_call(R"({"c":"frame_state","a":{}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->key, "");
  EXPECT_EQ(call->document, "");
  EXPECT_EQ(call->command, "frame_state");
}

// Rejected are empty or non-JSON text, a non-object, a missing "c", a non-string "c", a byte above
// 255 and a "b" that is not an array.
TEST(BridgeMessage, RawBytesAndMalformedMessages) {
  auto bytes = gtk::parse_bridge_call(R"({"k":"k","c":"upload","b":[0,255,7]})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<fw::RawBytes>(bytes->payload), (fw::RawBytes{0, 255, 7}));
  for (const char* bad : {"", "not json", "[]", R"({"a":{}})", R"({"c":5})",
                          R"({"c":"x","b":[256]})", R"({"c":"x","b":"AAA"})"}) {
    EXPECT_FALSE(gtk::parse_bridge_call(bad)) << bad;
  }
}

TEST(BridgeScript, CarriesTheKeyOnceAndDefinesTheGlobal) {
  const auto script = gtk::bridge_script("0123abcd");
  EXPECT_NE(script.find("'0123abcd'"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  EXPECT_NE(script.find("'__bridge__'"), std::string::npos);
}

// '1' marks a resolved reply and '0' a rejected one; the JSON follows unchanged.
TEST(BridgeReply, PrefixSaysResolvedOrRejected) {
  EXPECT_EQ(gtk::encode_reply({fw::Reply::Kind::Resolved, R"({"a":1})"}), R"(1{"a":1})");
  EXPECT_EQ(gtk::encode_reply({fw::Reply::Kind::Rejected, R"("no")"}), R"(0"no")");
}
