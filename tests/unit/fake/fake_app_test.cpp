// The fake must behave like the framework where the shell relies on it: a label that names
// nothing is an error, closing a window tells its listeners, spawned tasks run when asked.
#include <gtest/gtest.h>

#include "tests/unit/fake/fake_app.h"

namespace fw = kelvaro::framework;
using fw::testing::FakeApp;

// The fake logs every call as its name and arguments in `calls`, queries included, and it logs
// calls that fail too, which is why the unknown label "w1" still appears. Putting a method's name
// in `failing` makes that method fail with "fake failure: " plus the name, even for a known web
// view.
TEST(FakeApp, RecordsCallsInOrderAndFailsOnMissingLabels) {
  FakeApp app;
  app.add_window("main", {"bar-main", "page-main"});
  EXPECT_TRUE(app.show_window("main"));
  EXPECT_FALSE(app.show_window("w1"));
  EXPECT_TRUE(app.eval_in_webview("bar-main", "x()"));
  EXPECT_EQ(app.window_of_webview("page-main"), "main");
  EXPECT_EQ(app.calls, (std::vector<std::string>{"show_window main", "show_window w1",
                                                 "eval_in_webview bar-main x()",
                                                 "window_of_webview page-main"}));
  app.failing.insert("navigate_webview");
  EXPECT_EQ(app.navigate_webview("page-main", "https://x/").error().message,
            "fake failure: navigate_webview");
}

// Closing a window sends its listeners a close event and then a Destroyed event, in that order.
// After that, get_window finds nothing under the label.
TEST(FakeApp, CloseTellsListenersThenForgetsTheWindow) {
  FakeApp app;
  app.add_window("choose-agency", {"choose-agency"});
  std::vector<std::string> heard;
  ASSERT_TRUE(app.add_window_event_listener(
      "choose-agency", [&](const std::string& w, const fw::WindowEvent& e) {
        heard.push_back(w + (e.kind == fw::WindowEventKind::Destroyed ? " destroyed" : " close"));
      }));
  EXPECT_EQ(app.get_webview_window("choose-agency"), "choose-agency");
  EXPECT_TRUE(app.close_window("choose-agency"));
  EXPECT_EQ(heard, (std::vector<std::string>{"choose-agency close", "choose-agency destroyed"}));
  EXPECT_FALSE(app.get_window("choose-agency"));
}

TEST(FakeApp, SpawnedTasksMayCarryAnInvocationAndRunOnDemand) {
  FakeApp app;
  // In OnDemand mode, spawn_async only stores the task, so replies stays empty until run_pending
  // runs it.
  app.spawn = FakeApp::Spawn::OnDemand;
  std::vector<fw::Reply> replies;
  // The channel's third argument runs deferred work at once. The reply therefore arrives during
  // run_pending and not in some later queue.
  auto channel = std::make_shared<fw::AnswerChannel>(
      "toggle_pin", [&](fw::Reply r) { replies.push_back(std::move(r)); },
      [](std::function<void()> later) { later(); });
  fw::Invocation call{"bar-main", "main", "toggle_pin", nlohmann::json::object(),
                      fw::Responder(channel)};
  // The invocation is moved into the task so its responder settles inside the spawned work.
  // Resolving with nullptr gives the JSON text "null".
  app.spawn_async(
      [call = std::move(call)]() mutable { std::move(call.responder).resolve(nullptr); });
  EXPECT_TRUE(replies.empty());
  app.run_pending();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].json, "null");
}

// The first value stored for a type stays: a second manage_state<int> reports AlreadyPresent and
// state<int> still returns 1. For a type never stored, try_state returns nullptr and does not
// fail.
TEST(FakeApp, StatesFollowTheRunningApplicationsRule) {
  FakeApp app;
  EXPECT_EQ(app.manage_state<int>(1), fw::Managed::Added);
  EXPECT_EQ(app.manage_state<int>(2), fw::Managed::AlreadyPresent);
  EXPECT_EQ(app.state<int>(), 1);
  EXPECT_EQ(app.try_state<double>(), nullptr);
}

TEST(FakeApp, RecordsTheWindowOnTheDesktop) {
  FakeApp app;
  app.add_window("main");
  // Only the badge's count, 3, shows in the logged call; the image does not.
  fw::TaskbarBadge badge{{}, 3};
  badge.image.rgba[3] = 255;
  EXPECT_TRUE(app.set_taskbar_overlay("main", badge));
  EXPECT_TRUE(app.request_window_attention("main", fw::AttentionKind::Informational));
  EXPECT_TRUE(
      app.set_window_shape("main", fw::WindowShape{{{{10, 0}, {80, 1}}, {{0, 1}, {100, 49}}}, 20}));
  EXPECT_TRUE(app.set_window_shape("main", std::nullopt));
  EXPECT_TRUE(app.set_taskbar_overlay("main", std::nullopt));
  // A call on an unknown window fails but is still logged.
  EXPECT_FALSE(app.refresh_resize_ring("w1"));
  EXPECT_EQ(app.calls,
            (std::vector<std::string>{
                "set_taskbar_overlay main badge 3", "request_window_attention main informational",
                "set_window_shape main 10,0,80,1 0,1,100,49", "set_window_shape main none",
                "set_taskbar_overlay main none", "refresh_resize_ring w1"}));
  // Passing nullopt for the shape and the overlay left both empty on the stored window, while the
  // attention request stays set.
  const auto& window = app.windows.at("main");
  EXPECT_TRUE(window.wants_attention);
  EXPECT_FALSE(window.overlay);
  EXPECT_FALSE(window.shape);
}
