/*
 * Tests how a Responder settles its AnswerChannel: the first answer wins, dropping an unanswered
 * responder queues a rejection naming the command, and a Status becomes null or its error text.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "framework/invoke.h"

namespace fw = kelvaro::framework;

namespace {

// A channel whose deferred work waits in a queue the test drains, like the event loop would.
struct Harness {
  std::vector<fw::Reply> replies;
  std::deque<std::function<void()>> later;
  // Replies land in `replies`, and deferred work waits in `later` until drain runs it.
  std::shared_ptr<fw::AnswerChannel> channel(std::string command) {
    return std::make_shared<fw::AnswerChannel>(
        std::move(command), [this](fw::Reply r) { replies.push_back(std::move(r)); },
        [this](std::function<void()> task) { later.push_back(std::move(task)); });
  }
  // Each task is popped before it runs, so tasks added while draining are run in the same pass.
  void drain() {
    while (!later.empty()) {
      auto task = std::move(later.front());
      later.pop_front();
      task();
    }
  }
};

}  // namespace

TEST(Responder, SettlesExactlyOnce) {
  Harness h;
  auto channel = h.channel("echo");
  fw::Responder responder(channel);
  std::move(responder).resolve({{"a", 1}});
  // Settling directly after resolve reports Already and adds nothing, so one reply remains after
  // draining.
  EXPECT_EQ(channel->settle({fw::Reply::Kind::Rejected, "\"late\""}),
            fw::AnswerChannel::Settled::Already);
  h.drain();
  ASSERT_EQ(h.replies.size(), 1u);
  EXPECT_EQ(h.replies[0].kind, fw::Reply::Kind::Resolved);
  EXPECT_EQ(h.replies[0].json, R"({"a":1})");
}

TEST(Responder, DroppedUnansweredRejectsNamingTheCommand) {
  Harness h;
  { fw::Responder responder(h.channel("toggle_pin")); }
  // The rejection for a dropped responder goes through the channel's deferred queue, so nothing
  // arrives until drain.
  EXPECT_TRUE(h.replies.empty());  // queued, not immediate
  h.drain();
  ASSERT_EQ(h.replies.size(), 1u);
  EXPECT_EQ(h.replies[0].kind, fw::Reply::Kind::Rejected);
  EXPECT_EQ(h.replies[0].json, R"("command toggle_pin was not answered")");
}

TEST(Responder, AnAnswerGivenBeforeTheQueuedDropRejectionWins) {
  // A handler that drops the call and says "not handled": the framework's not-found comes first.
  Harness h;
  auto channel = h.channel("missing");
  { fw::Responder responder(channel); }
  // This settle comes before the drain, so the queued drop rejection later finds the channel
  // already settled and only this reply is sent.
  channel->settle({fw::Reply::Kind::Rejected, R"("command missing not found")"});
  h.drain();
  ASSERT_EQ(h.replies.size(), 1u);
  EXPECT_EQ(h.replies[0].json, R"("command missing not found")");
}

TEST(Responder, AnswerMapsStatusToNullOrItsText) {
  Harness h;
  // An empty Status resolves to "null". An error rejects with its message as a JSON string,
  // non-ASCII text included.
  fw::Responder(h.channel("a")).answer(fw::Status{});
  fw::Responder(h.channel("b")).answer(fw::make_error("این نشانی درست نیست."));
  h.drain();
  ASSERT_EQ(h.replies.size(), 2u);
  EXPECT_EQ(h.replies[0].json, "null");
  EXPECT_EQ(h.replies[1].kind, fw::Reply::Kind::Rejected);
  EXPECT_EQ(h.replies[1].json, "\"این نشانی درست نیست.\"");
}
