#include "config/thread.h"

#include <pthread.h>

namespace kelvaro::config {
namespace {

class ThreadAttributes {
 public:
  ThreadAttributes() : ok_(pthread_attr_init(&attr_) == 0) {}
  ~ThreadAttributes() {
    if (ok_) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  bool set_stack(std::size_t bytes) { return ok_ && pthread_attr_setstacksize(&attr_, bytes) == 0; }
  const pthread_attr_t* get() const { return &attr_; }

 private:
  pthread_attr_t attr_{};
  bool ok_;
};

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

ThreadStart run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  ThreadAttributes attributes;
  if (!attributes.set_stack(stack_bytes)) return ThreadStart::Refused;
  pthread_t thread{};
  if (pthread_create(&thread, attributes.get(), run_work,
                     const_cast<std::function<void()>*>(&work)) != 0)
    return ThreadStart::Refused;
  pthread_join(thread, nullptr);
  return ThreadStart::Started;
}

}  // namespace kelvaro::config
