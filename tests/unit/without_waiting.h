// Runs a call that must come back at once on a thread of its own, so a call that blocks fails
// its test instead of hanging the whole run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <utility>

namespace kelvaro::test_support {

template <class Call>
auto without_waiting(Call call) {
  auto running = std::async(std::launch::async, std::move(call));
  if (running.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the call blocked";
    std::quick_exit(1);  // the blocked thread cannot be joined
  }
  return running.get();
}

}  // namespace kelvaro::test_support
