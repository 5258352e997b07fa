/*
 * ThreadedApp runs one loop thread that drains a queue of tasks and is the only thread that calls
 * into the recording FakeApp. Creations and queries go through ask, which blocks the caller on a
 * promise until the loop answers. Changes go through change or change_of, which copy their
 * arguments into a queued task and return success at once. spawn_async starts a real thread for
 * each task. queue_lock_ guards the queue and queued_ signals it, and the destructor joins every
 * worker before it stops the loop, because a worker may still post to it.
 */
#include "tests/unit/fake/threaded_app.h"

#include <utility>

namespace kelvaro::framework::testing {

ThreadedApp::ThreadedApp(std::chrono::milliseconds deadline)
    : App(std::make_shared<StateRegistry>()), deadline_(deadline) {
  // The loop thread starts in the constructor body, after every member is built, so run_loop never
  // sees a member that is only partly set up.
  loop_ = std::thread([this] { run_loop(); });
}

ThreadedApp::~ThreadedApp() {
  // Workers may still hand work to the loop: they end first, the loop last.
  while (true) {
    // Workers are swapped out under the lock and joined outside it, because a worker that calls
    // spawn_async needs workers_lock_. The outer loop repeats until a pass finds no workers, which
    // catches threads spawned by the ones just joined.
    std::vector<std::thread> running;
    {
      std::lock_guard lock(workers_lock_);
      running.swap(workers_);
    }
    if (running.empty()) break;
    for (auto& worker : running) worker.join();
  }
  {
    std::lock_guard lock(queue_lock_);
    // stopping_ is set under queue_lock_ so the loop cannot miss the wake-up that falls between
    // its check and its wait.
    stopping_ = true;
  }
  queued_.notify_all();
  loop_.join();
}

void ThreadedApp::before_answering(std::function<void()> hook) {
  // The hook is stored on the loop thread, the only thread that reads before_answering_. Capturing
  // it by reference works because ask returns only after the loop has run the lambda. The `true`
  // is there only so ask has a value to hand back.
  ask([&] {
    before_answering_ = std::move(hook);
    return true;
  });
}

void ThreadedApp::post(Task task) {
  {
    std::lock_guard lock(queue_lock_);
    queue_.push_back(std::move(task));
  }
  queued_.notify_all();
}

void ThreadedApp::run_loop() {
  while (true) {
    Task task;
    {
      std::unique_lock lock(queue_lock_);
      queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // When stopping, the loop still runs every queued task and returns only once the queue is
      // empty, so work posted by the joined workers is not dropped.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The task runs outside the lock so that it can post further tasks without blocking on
    // queue_lock_.
    task();
  }
}

// --- creations and queries: answered by the loop ---------------------------------------------

#define KELVARO_ASK(Answer, name)                    \
  Answer ThreadedApp::name(std::string_view label) { \
    return ask([&] { return fake_.name(label); });   \
  }

Status ThreadedApp::build_bare_window(const WindowSettings& settings) {
  return ask([&] { return fake_.build_bare_window(settings); });
}
Status ThreadedApp::build_webview_window(const WindowSettings& settings,
                                         WebviewDescription webview) {
  return ask([&] { return fake_.build_webview_window(settings, std::move(webview)); });
}
Status ThreadedApp::add_child_webview(std::string_view window, WebviewDescription webview,
                                      LogicalBounds bounds) {
  // The reference captures stay valid because ask waits for the loop to run the question before it
  // returns.
  return ask([&] { return fake_.add_child_webview(window, std::move(webview), bounds); });
}
// KELVARO_ASK expands to a method that hands its single label to the fake method of the same name
// through ask. Methods with other parameters are written out in full.
KELVARO_ASK(std::optional<std::string>, get_window)
std::vector<std::string> ThreadedApp::all_windows() {
  return ask([&] { return fake_.all_windows(); });
}
KELVARO_ASK(std::optional<std::string>, get_webview)
KELVARO_ASK(std::optional<std::string>, get_webview_window)
KELVARO_ASK(std::optional<std::string>, window_of_webview)
KELVARO_ASK(std::vector<std::string>, webviews_of_window)
KELVARO_ASK(Result<PhysicalSize>, window_inner_size)
KELVARO_ASK(Result<PhysicalPosition>, window_outer_position)
KELVARO_ASK(Result<PhysicalPosition>, window_inner_position)
KELVARO_ASK(Result<PhysicalBounds>, window_monitor_bounds)
KELVARO_ASK(Result<PhysicalSize>, window_outer_size)
KELVARO_ASK(Result<double>, window_scale_factor)
KELVARO_ASK(Result<bool>, window_is_minimized)
KELVARO_ASK(Result<bool>, window_is_maximized)
KELVARO_ASK(Result<bool>, window_is_fullscreen)
KELVARO_ASK(Result<bool>, window_is_focused)
KELVARO_ASK(Result<bool>, window_is_resizable)
KELVARO_ASK(Result<std::string>, webview_url)
Result<std::string> ThreadedApp::app_data_dir() {
  return ask([&] { return fake_.app_data_dir(); });
}
Notification ThreadedApp::notification_builder() {
  return ask([&] { return fake_.notification_builder(); });
}

#undef KELVARO_ASK

// --- changes: queued from other threads ------------------------------------------------------

Status ThreadedApp::show_window(std::string_view window) {
  // change_of copies the label into a std::string that the queued task owns, because the caller's
  // string_view may be gone by the time the loop runs. From another thread the Status says only
  // that the call was queued, even for an unknown window.
  return change_of(&FakeApp::show_window, window);
}
Status ThreadedApp::focus_window(std::string_view window) {
  return change_of(&FakeApp::focus_window, window);
}
Status ThreadedApp::minimize_window(std::string_view window) {
  return change_of(&FakeApp::minimize_window, window);
}
Status ThreadedApp::unminimize_window(std::string_view window) {
  return change_of(&FakeApp::unminimize_window, window);
}
Status ThreadedApp::maximize_window(std::string_view window) {
  return change_of(&FakeApp::maximize_window, window);
}
Status ThreadedApp::unmaximize_window(std::string_view window) {
  return change_of(&FakeApp::unmaximize_window, window);
}
Status ThreadedApp::close_window(std::string_view window) {
  return change_of(&FakeApp::close_window, window);
}
Status ThreadedApp::set_window_fullscreen(std::string_view window, Toggle fullscreen) {
  return change_of(&FakeApp::set_window_fullscreen, window, fullscreen);
}
Status ThreadedApp::set_window_enabled(std::string_view window, Toggle enabled) {
  return change_of(&FakeApp::set_window_enabled, window, enabled);
}
Status ThreadedApp::set_window_title(std::string_view window, std::string title) {
  return change_of(&FakeApp::set_window_title, window, std::move(title));
}
Status ThreadedApp::set_window_resizable(std::string_view window, Toggle resizable) {
  return change_of(&FakeApp::set_window_resizable, window, resizable);
}
Status ThreadedApp::set_webview_bounds(std::string_view webview, PhysicalBounds bounds) {
  return change_of(&FakeApp::set_webview_bounds, webview, bounds);
}
Status ThreadedApp::set_taskbar_overlay(std::string_view window,
                                        std::optional<TaskbarBadge> badge) {
  return change_of(&FakeApp::set_taskbar_overlay, window, std::move(badge));
}
Status ThreadedApp::request_window_attention(std::string_view window, AttentionKind kind) {
  return change_of(&FakeApp::request_window_attention, window, kind);
}
Status ThreadedApp::set_window_shape(std::string_view window, std::optional<WindowShape> shape) {
  return change_of(&FakeApp::set_window_shape, window, std::move(shape));
}
Status ThreadedApp::refresh_resize_ring(std::string_view window) {
  return change_of(&FakeApp::refresh_resize_ring, window);
}
Status ThreadedApp::eval_in_webview(std::string_view webview, std::string script) {
  return change_of(&FakeApp::eval_in_webview, webview, std::move(script));
}
Status ThreadedApp::navigate_webview(std::string_view webview, std::string url) {
  return change_of(&FakeApp::navigate_webview, webview, std::move(url));
}
Status ThreadedApp::reload_webview(std::string_view webview) {
  return change_of(&FakeApp::reload_webview, webview);
}
Status ThreadedApp::with_platform_webview(std::string_view webview, WebviewTask task) {
  return change_of(&FakeApp::with_platform_webview, webview, std::move(task));
}
Status ThreadedApp::open_with_system(std::string_view text, Outcome outcome) {
  return change_of(&FakeApp::open_with_system, text, std::move(outcome));
}
void ThreadedApp::open_for_page(std::string_view webview, const NavigationRequest& request,
                                Consent consent) {
  // open_for_page returns nothing, so the Status from change is dropped. The request and the
  // consent are copied into the task.
  change([this, label = std::string(webview), request, consent] {
    fake_.open_for_page(label, request, consent);
    return Status{};
  }).ignore();
}
Status ThreadedApp::show_notification(Notification notification) {
  // The lambda is mutable so the notification it owns can be moved again into the fake.
  return change([this, n = std::move(notification)]() mutable {
    return fake_.show_notification(std::move(n));
  });
}
void ThreadedApp::exit_app(int code) {
  change([this, code] {
    fake_.exit_app(code);
    return Status::success();
  }).ignore();
}

// --- always through the queue, or threads of their own ---------------------------------------

Status ThreadedApp::add_window_event_listener(std::string_view window,
                                              WindowEventListener listener) {
  // Registration is queued even when called on the loop thread, and success is returned before the
  // fake knows the listener. A failed registration is dropped on the loop.
  post([this, w = std::string(window), listener = std::move(listener)]() mutable {
    fake_.add_window_event_listener(w, std::move(listener)).ignore();
  });
  return {};
}

Status ThreadedApp::run_on_event_loop(Task task) {
  // On the loop thread the task runs before run_on_event_loop returns. From any other thread it
  // runs later, in queue order.
  if (on_loop_thread()) {
    task();
  } else {
    post(std::move(task));
  }
  return {};
}

void ThreadedApp::spawn_async(Task task) {
  std::lock_guard lock(workers_lock_);
  // Each task gets a thread of its own, and only the destructor joins it. The lock lets workers
  // spawn further workers while the destructor swaps the list out.
  workers_.emplace_back([task = std::move(task)]() mutable { task(); });
}

}  // namespace kelvaro::framework::testing
