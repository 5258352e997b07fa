/*
 * post wraps a task in a GLib idle source on the default main context, to run once on a later
 * turn. WorkerPool runs submitted tasks on detached threads that take them from one locked queue.
 */
#include "framework/gtk/event_loop.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "framework/stop.h"

namespace kelvaro::framework::gtk {

void EventLoop::post(Work task) {
  // The task stays on the heap until the source is destroyed; the destroy notify deletes it
  // whether or not it ran.
  auto* boxed = new Work(std::move(task));
  GSource* source = g_idle_source_new();
  // Default priority replaces the idle priority, so posted work runs alongside other
  // default-priority events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<Work*>(data); });
  g_source_attach(source, nullptr);
  // Once attached, the main context holds its own reference, so dropping this one does not end the
  // source.
  g_source_unref(source);
}

struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<UniqueFunction<void()>> tasks;
};

void WorkerPool::submit(UniqueFunction<void()> task) {
  // Only the first submit makes the shared state and the threads; later calls just queue.
  std::call_once(started_, [this] {
    shared_ = std::make_shared<Shared>();
    for (unsigned i = 0; i < threads_; ++i) {
      // The workers live as long as the process, which ends without joining them.
      std::thread([shared = shared_] {
        for (;;) {
          UniqueFunction<void()> next;
          {
            std::unique_lock lock(shared->mutex);
            // The predicate guards against spurious wakeups; the lock is released before the task
            // runs, so tasks run in parallel.
            shared->wake.wait(lock, [&] { return !shared->tasks.empty(); });
            next = std::move(shared->tasks.front());
            shared->tasks.pop_front();
          }
          next();
        }
      }).detach();
    }
  });
  {
    std::lock_guard lock(shared_->mutex);
    shared_->tasks.push_back(std::move(task));
  }
  // One waiting worker is woken per queued task, after the lock is released.
  shared_->wake.notify_one();
}

}  // namespace kelvaro::framework::gtk
