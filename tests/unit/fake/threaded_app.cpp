#include "tests/unit/fake/threaded_app.h"

#include <utility>

namespace kelvaro::framework::testing {

ThreadedApp::ThreadedApp(std::chrono::milliseconds deadline)
    : App(std::make_shared<StateRegistry>()), deadline_(deadline) {
  loop_ = std::thread([this] { run_loop(); });
}

ThreadedApp::~ThreadedApp() {
  // Workers may still hand work to the loop: they end first, the loop last.
  while (true) {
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
    stopping_ = true;
  }
  queued_.notify_all();
  loop_.join();
}

void ThreadedApp::before_answering(std::function<void()> hook) {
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
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

// --- creations and queries: answered by the loop ---------------------------------------------

#define KELVARO_ASK(Answer, name)                         \
  Answer ThreadedApp::name(std::string_view label) {      \
    return ask([&] { return fake_.name(label); });         \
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
  return ask([&] { return fake_.add_child_webview(window, std::move(webview), bounds); });
}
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

#define KELVARO_CHANGE(name)                                                      \
  Status ThreadedApp::name(std::string_view label) {                              \
    return change([this, label = std::string(label)] { return fake_.name(label); }); \
  }

KELVARO_CHANGE(show_window)
KELVARO_CHANGE(focus_window)
KELVARO_CHANGE(minimize_window)
KELVARO_CHANGE(unminimize_window)
KELVARO_CHANGE(maximize_window)
KELVARO_CHANGE(unmaximize_window)
KELVARO_CHANGE(close_window)
Status ThreadedApp::set_window_fullscreen(std::string_view window, Toggle fullscreen) {
  return change(
      [this, w = std::string(window), fullscreen] { return fake_.set_window_fullscreen(w, fullscreen); });
}
Status ThreadedApp::set_window_enabled(std::string_view window, Toggle enabled) {
  return change(
      [this, w = std::string(window), enabled] { return fake_.set_window_enabled(w, enabled); });
}
Status ThreadedApp::set_window_title(std::string_view window, std::string title) {
  return change([this, w = std::string(window), title = std::move(title)]() mutable {
    return fake_.set_window_title(w, std::move(title));
  });
}
Status ThreadedApp::set_window_resizable(std::string_view window, Toggle resizable) {
  return change(
      [this, w = std::string(window), resizable] { return fake_.set_window_resizable(w, resizable); });
}
Status ThreadedApp::set_webview_bounds(std::string_view webview, PhysicalBounds bounds) {
  return change(
      [this, v = std::string(webview), bounds] { return fake_.set_webview_bounds(v, bounds); });
}
Status ThreadedApp::set_taskbar_overlay(std::string_view window,
                                        std::optional<TaskbarBadge> badge) {
  return change([this, w = std::string(window), badge = std::move(badge)]() mutable {
    return fake_.set_taskbar_overlay(w, std::move(badge));
  });
}
Status ThreadedApp::request_window_attention(std::string_view window, AttentionKind kind) {
  return change(
      [this, w = std::string(window), kind] { return fake_.request_window_attention(w, kind); });
}
Status ThreadedApp::set_window_shape(std::string_view window, std::optional<WindowShape> shape) {
  return change([this, w = std::string(window), shape = std::move(shape)]() mutable {
    return fake_.set_window_shape(w, std::move(shape));
  });
}
KELVARO_CHANGE(refresh_resize_ring)
Status ThreadedApp::eval_in_webview(std::string_view webview, std::string script) {
  return change([this, v = std::string(webview), script = std::move(script)]() mutable {
    return fake_.eval_in_webview(v, std::move(script));
  });
}
Status ThreadedApp::navigate_webview(std::string_view webview, std::string url) {
  return change([this, v = std::string(webview), url = std::move(url)]() mutable {
    return fake_.navigate_webview(v, std::move(url));
  });
}
KELVARO_CHANGE(reload_webview)
Status ThreadedApp::with_platform_webview(std::string_view webview, WebviewTask task) {
  return change([this, v = std::string(webview), task = std::move(task)]() mutable {
    return fake_.with_platform_webview(v, std::move(task));
  });
}
Status ThreadedApp::open_with_system(std::string_view text, Outcome outcome) {
  return change([this, t = std::string(text), outcome = std::move(outcome)]() mutable {
    return fake_.open_with_system(t, std::move(outcome));
  });
}
Status ThreadedApp::show_notification(Notification notification) {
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

#undef KELVARO_CHANGE

// --- always through the queue, or threads of their own ---------------------------------------

Status ThreadedApp::add_window_event_listener(std::string_view window,
                                              WindowEventListener listener) {
  post([this, w = std::string(window), listener = std::move(listener)]() mutable {
    fake_.add_window_event_listener(w, std::move(listener)).ignore();
  });
  return {};
}

Status ThreadedApp::run_on_event_loop(Task task) {
  if (on_loop_thread()) {
    task();
  } else {
    post(std::move(task));
  }
  return {};
}

void ThreadedApp::spawn_async(Task task) { spawn_thread(std::move(task)).ignore(); }

Status ThreadedApp::spawn_thread(Task task) {
  std::lock_guard lock(workers_lock_);
  workers_.emplace_back([task = std::move(task)]() mutable { task(); });
  return {};
}

}  // namespace kelvaro::framework::testing
