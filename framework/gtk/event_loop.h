// The GLib main loop on the main thread, and the two ways other threads reach it: a queued task,
// or a task whose answer the caller waits for.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "framework/unique_function.h"

namespace kelvaro::framework::gtk {

class EventLoop {
 public:
  // The calling thread becomes the loop thread.
  void bind_to_current_thread() { loop_thread_ = std::this_thread::get_id(); }
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  // Always queued, also from the loop thread: runs on a later turn of the loop.
  using Work = UniqueFunction<void()>;
  static void post(Work task);

  // At once on the loop thread, else queued.
  void dispatch(Work task) {
    if (on_loop_thread()) {
      task();
    } else {
      post(std::move(task));
    }
  }

  // At once on the loop thread; from another thread, queued and waited for. The waiting thread
  // holds no framework lock, so the loop is free to do anything else meanwhile.
  template <class F>
  auto call(F&& function) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_loop_thread()) return function();
    std::promise<R> promise;
    auto future = promise.get_future();
    post([&promise, &function] {
      if constexpr (std::is_void_v<R>) {
        function();
        promise.set_value();
      } else {
        promise.set_value(function());
      }
    });
    return future.get();
  }

 private:
  std::thread::id loop_thread_{};
};

// A small pool for the asynchronous tasks of commands; its threads start on first use.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads) : threads_(threads) {}
  void submit(UniqueFunction<void()> task);

 private:
  struct Shared;
  unsigned threads_;
  std::shared_ptr<Shared> shared_;
  std::once_flag started_;
};

}  // namespace kelvaro::framework::gtk
