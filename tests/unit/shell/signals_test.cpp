#include "src/signals.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/commands.h"
#include "src/frame.h"
#include "tests/unit/fake/fake_app.h"
#include "tests/unit/shell/command_call.h"

namespace kelvaro::shell {
namespace {

using fw::testing::FakeApp;
using testing::resolved;
using Calls = std::vector<std::string>;
using nlohmann::json;

constexpr std::string_view kPersianName = "\u06A9\u0644\u0648\u0627\u0631\u0648";
const std::string kOneBody = "یک اعلان تازه دارید.";
std::string many_body(std::string_view n) {
  return std::string(n) + " اعلان خوانده\u200Cنشده دارید.";
}

// --- Texts ----------------------------------------------------------------------------------

TEST(UnreadTexts, OneHasItsOwnSentenceAndOtherCountsFillTheTemplateWithAsciiDigits) {
  EXPECT_EQ(unread_body(1), kOneBody);
  EXPECT_EQ(unread_body(0), many_body("0"));
  EXPECT_EQ(unread_body(2), many_body("2"));
  EXPECT_EQ(unread_body(12345), many_body("12345"));
  EXPECT_EQ(unread_body(4294967295U), many_body("4294967295"));
  // The non-joiner keeps the two halves of the word apart without a space.
  EXPECT_NE(unread_body(2).find("\xE2\x80\x8C"), std::string::npos);
}

TEST(UnreadTexts, TheTitleIsThePersianProductNameWhateverItWas) {
  fw::Notification notification;
  notification.with_title("Kelvaro").with_body("b");
  EXPECT_EQ(title_with_product_name(notification).title, kPersianName);
  EXPECT_EQ(notification.body, "b");
}

// --- Badge ----------------------------------------------------------------------------------

std::array<int, 4> pixel(const fw::OverlayImage& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(UnreadBadge, RedDiscInAWhiteRingWithAnEdgeTruncatedNotRounded) {
  const fw::OverlayImage badge = unread_badge();
  const struct {
    int x, y;
    std::array<int, 4> rgba;
  } cases[] = {
      {15, 15, {186, 26, 26, 255}},  {16, 16, {186, 26, 26, 255}},  {4, 15, {186, 26, 26, 255}},
      {3, 15, {255, 255, 255, 255}}, {0, 15, {255, 255, 255, 125}}, {15, 0, {255, 255, 255, 125}},
      {7, 2, {255, 255, 255, 11}},   {12, 0, {255, 255, 255, 27}},  {0, 0, {255, 255, 255, 0}},
      {4, 4, {255, 255, 255, 0}},    {31, 31, {255, 255, 255, 0}},  {31, 16, {255, 255, 255, 125}},
  };
  for (const auto& c : cases) EXPECT_EQ(pixel(badge, c.x, c.y), c.rgba) << c.x << "," << c.y;
}

TEST(UnreadBadge, CountsOfEachKindOfPixelOverTheWholeImage) {
  const fw::OverlayImage badge = unread_badge();
  int red = 0, white_opaque = 0, white_edge = 0, clear = 0, other = 0;
  const std::set<int> edge_alphas{11, 27, 76, 109, 125, 141, 208, 225};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const auto p = pixel(badge, x, y);
      const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
      if (p == std::array<int, 4>{186, 26, 26, 255})
        ++red;
      else if (white && p[3] == 255)
        ++white_opaque;
      else if (white && edge_alphas.contains(p[3]))
        ++white_edge;
      else if (white && p[3] == 0)
        ++clear;
      else
        ++other;
    }
  }
  EXPECT_EQ(red, 484);
  EXPECT_EQ(white_opaque, 232);
  EXPECT_EQ(white_edge, 96);
  EXPECT_EQ(clear, 212);
  EXPECT_EQ(other, 0);
}

// --- Reading the report ---------------------------------------------------------------------

TEST(PageStateArgs, ReadsDarkThenAnOptionalCount) {
  const struct {
    json payload;
    PageStateArgs args;
  } cases[] = {
      {json{{"dark", true}}, {true, std::nullopt}},
      {json{{"dark", false}, {"unread", nullptr}}, {false, std::nullopt}},
      {json{{"dark", true}, {"unread", 0U}}, {true, 0U}},
      {json::parse(R"({"dark":true,"unread":7})"), {true, 7U}},
      {json{{"dark", false}, {"unread", 4294967295U}, {"other", "x"}}, {false, 4294967295U}},
  };
  for (const auto& c : cases) {
    const auto args = read_page_state_args(c.payload);
    ASSERT_TRUE(args) << c.payload.dump();
    EXPECT_EQ(args.value(), c.args) << c.payload.dump();
  }
}

TEST(PageStateArgs, TheFirstBadKeyDecides) {
  const struct {
    fw::Payload payload;
    std::string key;
  } cases[] = {
      {json::object(), "dark"},
      {json{{"dark", nullptr}, {"unread", 1}}, "dark"},
      {json{{"dark", "true"}, {"unread", -1}}, "dark"},
      {json{{"dark", 1}}, "dark"},
      {json{{"dark", true}, {"unread", 2.5}}, "unread"},
      {json{{"dark", true}, {"unread", 3.0}}, "unread"},
      {json{{"dark", true}, {"unread", -1}}, "unread"},
      {json{{"dark", true}, {"unread", 4294967296U}}, "unread"},
      {json{{"dark", true}, {"unread", "3"}}, "unread"},
      {json{{"dark", true}, {"unread", false}}, "unread"},
      {json::parse(R"({"dark":true,"unread":1e2})"), "unread"},
      {json::array({true, 1}), "dark"},
      {fw::RawBytes{'{', '}'}, "dark"},
  };
  for (const auto& c : cases) {
    const auto args = read_page_state_args(c.payload);
    ASSERT_FALSE(args) << c.key;
    EXPECT_NE(args.error().message.find("`" + c.key + "`"), std::string::npos)
        << args.error().message;
    EXPECT_NE(args.error().message.find("page_state"), std::string::npos);
  }
}

// --- Reports through the dispatcher ---------------------------------------------------------

class PageReports : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.manage_state(Signals{});
    app_.manage_state(Frames{});
    app_.add_window("main", {"bar-main", "page-main"});
    app_.add_window("w1", {"bar-w1", "page-w1"});
  }
  // Reports from the window's page; gives back the badge, attention and notification calls.
  Calls report(const std::string& window, json payload) {
    app_.calls.clear();
    handle_command(app_, answers_.call("page-" + window, window, "page_state", std::move(payload)));
    Calls out;
    for (const auto& call : app_.calls) {
      if (call.starts_with("set_taskbar_overlay") || call.starts_with("request_window_attention") ||
          call.starts_with("show_notification")) {
        out.push_back(call);
      }
    }
    return out;
  }
  static json count(std::optional<std::uint32_t> n, bool dark = false) {
    return json{{"dark", dark}, {"unread", n ? json(*n) : json(nullptr)}};
  }
  static std::string notified(const std::string& body) {
    return "show_notification " + std::string(kPersianName) + "|" + body;
  }

  // Declared first so it outlives the application: a held-back task still holding a call
  // answers here when the application goes.
  testing::Answers answers_;
  FakeApp app_;
};

std::string badge(std::uint32_t n, const std::string& window = "main") {
  return "set_taskbar_overlay " + window + " badge " + std::to_string(n);
}
const std::string kNoBadge = "set_taskbar_overlay main none";
const std::string kAttention = "request_window_attention main informational";

TEST_F(PageReports, CountsOfAWindowThatNeverHasTheFocus) {
  const struct {
    json payload;
    Calls calls;
  } rows[] = {
      {json{{"dark", true}, {"unread", nullptr}}, {}},
      {count(3), {badge(3)}},
      {count(5), {badge(5), kAttention, notified(many_body("5"))}},
      {count(5), {}},
      {count(2), {badge(2)}},
      {count(0), {kNoBadge}},
      {count(1), {badge(1), kAttention, notified(kOneBody)}},
      {count(std::nullopt), {}},
      {count(4), {badge(4), kAttention, notified(many_body("4"))}},
      {count(4294967294U), {badge(4294967294U), kAttention, notified(many_body("4294967294"))}},
      {count(4294967295U), {badge(4294967295U), kAttention, notified(many_body("4294967295"))}},
  };
  for (const auto& row : rows) EXPECT_EQ(report("main", row.payload), row.calls) << row.payload;
  EXPECT_EQ(answers_.lines(), Calls(std::size(rows), resolved("null")));
  EXPECT_EQ(app_.windows.at("main").overlay, (fw::TaskbarBadge{unread_badge(), 4294967295U}));
}

TEST_F(PageReports, TheBarFollowsThePageColoursOnEveryReport) {
  report("main", json{{"dark", true}});
  EXPECT_TRUE(app_.state<Frames>().find("main")->dark);
  report("main", count(3, false));
  EXPECT_FALSE(app_.state<Frames>().find("main")->dark);
  const Calls pushes = app_.calls_starting("eval_in_webview bar-main");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_NE(pushes[0].find("\"dark\":false"), std::string::npos);
  // The bar is pushed before the badge is touched.
  EXPECT_EQ(app_.calls.back(), badge(3));
}

TEST_F(PageReports, ARiseWhileFocusedOnlyRefreshesTheBadge) {
  app_.windows.at("main").focused = true;
  report("main", count(3));
  EXPECT_EQ(report("main", count(5)), Calls{badge(5)});
}

TEST_F(PageReports, AFailedFocusQueryCountsAsFocused) {
  report("main", count(3));
  app_.failing.insert("window_is_focused");
  EXPECT_EQ(report("main", count(5)), Calls{badge(5)});
}

TEST_F(PageReports, AFirstCountNeverNotifies) {
  EXPECT_EQ(report("main", count(0)), Calls{kNoBadge});
  EXPECT_EQ(report("w1", count(9)), Calls{badge(9, "w1")});
}

TEST_F(PageReports, CountsBelongToTheirWindow) {
  report("main", count(3));
  EXPECT_EQ(report("w1", count(5)), Calls{badge(5, "w1")});
  EXPECT_EQ(report("main", count(3)), Calls{});
  EXPECT_TRUE(app_.windows.at("main").overlay.has_value());
}

TEST_F(PageReports, FailuresOfTheDesktopAreIgnoredAndTheCountStaysStored) {
  report("main", count(1));
  for (const std::string op :
       {"set_taskbar_overlay", "request_window_attention", "show_notification"}) {
    app_.failing.insert(op);
  }
  EXPECT_EQ(report("main", count(2)), (Calls{badge(2), kAttention, notified(many_body("2"))}));
  app_.failing.clear();
  // Not repeated: 2 was stored.
  EXPECT_EQ(report("main", count(2)), Calls{});
  EXPECT_EQ(answers_.lines(), Calls(3, resolved("null")));
}

TEST_F(PageReports, AReportThatCannotBeReadChangesNothing) {
  report("main", count(3));
  for (const json& payload :
       {json{{"dark", true}, {"unread", 2.5}}, json{{"dark", true}, {"unread", -1}},
        json{{"dark", true}, {"unread", 4294967296U}}, json{{"unread", 5}}}) {
    answers_.replies.clear();
    EXPECT_EQ(report("main", payload), Calls{});
    EXPECT_EQ(app_.calls, Calls{});
    ASSERT_EQ(answers_.replies.size(), 1u);
    EXPECT_EQ(answers_.replies[0].kind, fw::Reply::Kind::Rejected);
  }
  EXPECT_FALSE(app_.state<Frames>().find("main")->dark);
  // 3 is still the stored count: a rise to 4 notifies.
  EXPECT_EQ(report("main", count(4)).size(), 3u);
}

TEST_F(PageReports, AWindowWithoutATitleBarStillKeepsItsCount) {
  app_.add_window("choose-agency", {"choose-agency"});
  handle_command(app_,
                 answers_.call("choose-agency", "choose-agency", "page_state", count(2, true)));
  EXPECT_TRUE(app_.state<Frames>().find("choose-agency")->dark);
  EXPECT_TRUE(app_.calls_starting("eval_in_webview").empty());
  EXPECT_EQ(app_.state<Signals>().insert("choose-agency", 2), 2U);
}

}  // namespace
}  // namespace kelvaro::shell
