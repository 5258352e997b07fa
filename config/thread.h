// Runs work on a fresh thread with a stack of a chosen size and waits for it: the context is
// built this way so that its size does not depend on the main thread's stack limit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kelvaro::config {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

enum class ThreadStart { Started, Refused };

struct ThreadRun {
  ThreadStart start;
  std::string refusal;  // why no thread could be made; empty when it started
};

// Started once `work` has run to its end on the new thread; Refused when no thread could be
// made, and `work` has not run.
ThreadRun run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace kelvaro::config
