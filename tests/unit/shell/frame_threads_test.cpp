// Title-bar pushes from several threads, with an application double that keeps the framework's
// threading rules: a worker's changes and scripts are queued to the loop, its queries wait for it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "src/frame.h"
#include "src/places.h"
#include "tests/unit/fake/threaded_app.h"

namespace kelvaro::shell {
namespace {

using fw::testing::FakeApp;
using fw::testing::ThreadedApp;
using Calls = std::vector<std::string>;

constexpr auto kDeadline = std::chrono::seconds(20);

// Waits for a step of another thread; one that never comes fails the test instead of hanging it.
void await(const std::shared_future<void>& step, const char* what) {
  if (step.wait_for(kDeadline) == std::future_status::timeout) {
    ADD_FAILURE() << "timed out waiting for " << what;
    std::abort();
  }
}

class FramePushThreads : public testing::Test {
 protected:
  void SetUp() override {
    app_.manage_state(Frames{});
    app_.manage_state(
        MainAgency(StoredAddress("/nonexistent/kelvaro/main-agency.txt", std::nullopt)));
    app_.on_loop([](FakeApp& fake) { return &fake.add_window("main", {"bar-main", "page-main"}); });
  }
  Frames& frames() { return app_.state<Frames>(); }
  // The pushes the bar has received so far: asked after every task queued before, so they have
  // all run.
  Calls pushes() {
    return app_.on_loop(
        [](FakeApp& fake) { return fake.calls_starting("eval_in_webview bar-main"); });
  }

  ThreadedApp app_;
};

TEST_F(FramePushThreads, TheBarEndsWithTheNewestRecordWhenTheLoopOvertakesAWorkersPush) {
  std::promise<void> worker_through;
  const std::shared_future<void> through = worker_through.get_future().share();
  std::thread worker([&] {
    frames().update(app_, "main", [&](FrameState& f) {
      f.title = "older";
      // Meanwhile the loop takes up a change of its own, which it makes once the worker is
      // through: the newer record, pushed on the loop before the worker's queued push arrives.
      app_.run_on_event_loop([this, through] {
            await(through, "the worker's update");
            frames().update(app_, "main", [](FrameState& g) { g.title = "newer"; });
          })
          .ignore();
    });
    worker_through.set_value();
  });
  worker.join();

  const Calls received = pushes();
  ASSERT_FALSE(received.empty());
  EXPECT_NE(received.back().find("\"title\":\"newer\""), std::string::npos) << received.back();
  EXPECT_EQ(frames().find("main")->title, "newer");
}

TEST_F(FramePushThreads, AWorkersUpdateWhileTheLoopWaitsForFramesFinishes) {
  // Before the loop answers any query of another thread, it reads Frames: a worker that asked
  // while holding Frames would wait for a loop that waits for it.
  app_.before_answering([this] { frames().find("main"); });
  std::promise<void> loop_wants_frames;
  const std::shared_future<void> loop_waits = loop_wants_frames.get_future().share();
  std::thread worker([&] {
    frames().update(app_, "main", [&](FrameState& f) {
      f.loading = true;
      app_.run_on_event_loop([&] {
            loop_wants_frames.set_value();
            frames().update(app_, "main", [](FrameState& g) { g.dark = true; });
          })
          .ignore();
      // The loop now waits for Frames until this update is through.
      await(loop_waits, "the loop to want Frames");
    });
    push_frame(app_, "main");
  });
  worker.join();

  // Asked of the loop first: by its answer the loop's own update has run too.
  const Calls received = pushes();
  const FrameState entry = *frames().find("main");
  EXPECT_TRUE(entry.loading);
  EXPECT_TRUE(entry.dark);
  ASSERT_FALSE(received.empty());
  EXPECT_NE(received.back().find("\"dark\":true,\"loading\":true"), std::string::npos);
}

}  // namespace
}  // namespace kelvaro::shell
