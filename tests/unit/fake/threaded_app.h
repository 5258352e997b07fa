// An application double that keeps the framework's threading rules over the recording fake: one
// thread plays the event loop and alone touches the fake. On that thread every call runs at once.
// From any other thread, creating a window or a web view and every query wait for the loop's
// answer, while changes, scripts and tasks are only queued; a task handed to the loop from the
// loop thread runs at once, a listener's registration always goes through the queue.
//
// A wait for the loop that outlasts the deadline is a deadlock: the process stops and says so,
// so a test that would hang fails instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "tests/unit/fake/fake_app.h"

namespace kelvaro::framework::testing {

class ThreadedApp final : public App {
 public:
  explicit ThreadedApp(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  ~ThreadedApp() override;
  ThreadedApp(const ThreadedApp&) = delete;
  ThreadedApp& operator=(const ThreadedApp&) = delete;

  // Runs `look` on the loop thread with the fake and waits for it: for setting up and reading.
  template <class F>
  auto on_loop(F&& look) {
    return ask([&] { return look(fake_); });
  }
  // Runs on the loop thread before it answers each waiting query of another thread, so a test
  // can make the loop busy at exactly that moment.
  void before_answering(std::function<void()> hook);
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_.get_id(); }

  Status build_bare_window(const WindowSettings& settings) override;
  Status build_webview_window(const WindowSettings& settings, WebviewDescription webview) override;
  Status add_child_webview(std::string_view window, WebviewDescription webview,
                           LogicalBounds bounds) override;
  std::optional<std::string> get_window(std::string_view label) override;
  std::vector<std::string> all_windows() override;
  std::optional<std::string> get_webview(std::string_view label) override;
  std::optional<std::string> get_webview_window(std::string_view label) override;
  std::optional<std::string> window_of_webview(std::string_view webview) override;
  std::vector<std::string> webviews_of_window(std::string_view window) override;
  Result<PhysicalSize> window_inner_size(std::string_view window) override;
  Result<PhysicalPosition> window_outer_position(std::string_view window) override;
  Result<PhysicalPosition> window_inner_position(std::string_view window) override;
  Result<PhysicalBounds> window_monitor_bounds(std::string_view window) override;
  Result<PhysicalSize> window_outer_size(std::string_view window) override;
  Result<double> window_scale_factor(std::string_view window) override;
  Result<bool> window_is_minimized(std::string_view window) override;
  Result<bool> window_is_maximized(std::string_view window) override;
  Result<bool> window_is_fullscreen(std::string_view window) override;
  Result<bool> window_is_focused(std::string_view window) override;
  Result<bool> window_is_resizable(std::string_view window) override;
  Status show_window(std::string_view window) override;
  Status focus_window(std::string_view window) override;
  Status minimize_window(std::string_view window) override;
  Status unminimize_window(std::string_view window) override;
  Status maximize_window(std::string_view window) override;
  Status unmaximize_window(std::string_view window) override;
  Status close_window(std::string_view window) override;
  Status set_window_fullscreen(std::string_view window, Toggle fullscreen) override;
  Status set_window_enabled(std::string_view window, Toggle enabled) override;
  Status set_window_title(std::string_view window, std::string title) override;
  Status set_window_resizable(std::string_view window, Toggle resizable) override;
  Status set_webview_bounds(std::string_view webview, PhysicalBounds bounds) override;
  Status add_window_event_listener(std::string_view window, WindowEventListener listener) override;
  Status set_taskbar_overlay(std::string_view window, std::optional<TaskbarBadge> badge) override;
  Status request_window_attention(std::string_view window, AttentionKind kind) override;
  Status set_window_shape(std::string_view window, std::optional<WindowShape> shape) override;
  Status refresh_resize_ring(std::string_view window) override;
  Status eval_in_webview(std::string_view webview, std::string script) override;
  Status navigate_webview(std::string_view webview, std::string url) override;
  Status reload_webview(std::string_view webview) override;
  Result<std::string> webview_url(std::string_view webview) override;
  Status with_platform_webview(std::string_view webview, WebviewTask task) override;
  Status run_on_event_loop(Task task) override;
  void spawn_async(Task task) override;
  Result<std::string> app_data_dir() override;
  void exit_app(int code) override;
  Status open_with_system(std::string_view text, Outcome outcome = {}) override;
  void open_for_page(std::string_view webview, const NavigationRequest& request,
                     Consent consent) override;
  Notification notification_builder() override;
  Status show_notification(Notification notification) override;

 private:
  void post(Task task);
  void run_loop();

  // A creation or a query: at once on the loop thread, else answered by the loop in turn.
  template <class F>
  auto ask(F&& question) -> std::invoke_result_t<F&> {
    using Answer = std::invoke_result_t<F&>;
    if (on_loop_thread()) return question();
    std::promise<Answer> answer;
    auto answered = answer.get_future();
    post([this, &answer, &question] {
      if (before_answering_) before_answering_();
      answer.set_value(question());
    });
    if (answered.wait_for(deadline_) == std::future_status::timeout) {
      std::fprintf(stderr, "the event loop did not answer within the deadline: a deadlock\n");
      std::abort();
    }
    return answered.get();
  }

  // A change: at once on the loop thread, else queued; from another thread the Status only
  // says that it was queued.
  template <class F>
  Status change(F&& body) {
    if (on_loop_thread()) return body();
    post([body = std::forward<F>(body)]() mutable { body().ignore(); });
    return {};
  }

  // A change to the window or web view named `label`: the queued call owns the label and every
  // argument, and hands them to the fake's `method`.
  template <class Method, class... Given>
  Status change_of(Method method, std::string_view label, Given... given) {
    return change(
        [this, method, label = std::string(label), ... given = std::move(given)]() mutable {
          return (fake_.*method)(label, std::move(given)...);
        });
  }

  FakeApp fake_;
  std::chrono::milliseconds deadline_;
  std::function<void()> before_answering_;
  std::mutex queue_lock_;
  std::condition_variable queued_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::mutex workers_lock_;
  std::thread loop_;
};

}  // namespace kelvaro::framework::testing
