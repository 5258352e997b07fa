/*
 * Runs work synchronously on a new POSIX thread whose stack size is set through thread attributes.
 * Any refusal to set the size or create the thread is reported as text rather than by stopping.
 */
#include "config/thread.h"

#include <pthread.h>

#include <cstring>

namespace kelvaro::config {
namespace {

class ThreadAttributes {
 public:
  // The init result is kept for two reasons: the destructor frees only attributes that were set
  // up, and set_stack reports an init failure as its own error.
  ThreadAttributes() : error_(pthread_attr_init(&attr_)) {}
  ~ThreadAttributes() {
    if (error_ == 0) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  // Zero, or the error number of the attributes or of the stack size asked for.
  int set_stack(std::size_t bytes) {
    return error_ != 0 ? error_ : pthread_attr_setstacksize(&attr_, bytes);
  }
  const pthread_attr_t* get() const { return &attr_; }

 private:
  pthread_attr_t attr_{};
  int error_;
};

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

ThreadRun run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  ThreadAttributes attributes;
  if (const int error = attributes.set_stack(stack_bytes); error != 0) {
    return {ThreadStart::Refused,
            "no stack of " + std::to_string(stack_bytes) + " bytes: " + std::strerror(error)};
  }
  pthread_t thread{};
  if (const int error = pthread_create(&thread, attributes.get(), run_work,
                                       const_cast<std::function<void()>*>(&work));
      error != 0) {
    return {ThreadStart::Refused, std::strerror(error)};
  }
  // Joining before the return keeps the caller's work, and anything it captures by reference,
  // alive while it runs.
  pthread_join(thread, nullptr);
  return {ThreadStart::Started, {}};
}

}  // namespace kelvaro::config
