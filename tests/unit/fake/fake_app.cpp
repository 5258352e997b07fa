/*
 * Implements the recording fake application. Each override first appends its line to calls. Most
 * then fail with "fake failure: <name>" when the test listed the operation in failing, and
 * otherwise act on the windows map and the per-web-view maps. A web view exists only while some
 * window's webviews list holds it, so lookups by web view go through owner_of. close_window fires
 * CloseRequested and then Destroyed to the listeners before it drops the window and its web views'
 * addresses.
 */
#include "tests/unit/fake/fake_app.h"

#include <algorithm>
#include <sstream>

namespace kelvaro::framework::testing {

namespace {
std::string on_off(Toggle t) { return t == Toggle::On ? "on" : "off"; }
Error no_window(std::string_view label) {
  return make_error("no window labelled " + std::string(label));
}
Error no_webview(std::string_view label) {
  return make_error("no web view labelled " + std::string(label));
}
}  // namespace

// Each fake gives its base App a new StateRegistry of its own.
FakeApp::FakeApp() : App(std::make_shared<StateRegistry>()) {}

void FakeApp::record(std::string call) { calls.push_back(std::move(call)); }

// Failure is decided by operation name alone. A listed operation fails on every call and for every
// label until the test removes it from failing.
std::optional<Error> FakeApp::failure(std::string_view operation) const {
  if (failing.find(operation) == failing.end()) return std::nullopt;
  return make_error("fake failure: " + std::string(operation));
}

// The pointer stays valid until that window is erased, since std::map nodes do not move when other
// windows are inserted.
FakeWindow* FakeApp::window(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

// Linear search over the windows in label order. If two windows list the same web view, the one
// whose label sorts first is the owner.
std::optional<std::string> FakeApp::owner_of(std::string_view webview) const {
  for (const auto& [label, w] : windows) {
    if (std::find(w.webviews.begin(), w.webviews.end(), webview) != w.webviews.end()) return label;
  }
  return std::nullopt;
}

// Set-up only, so nothing goes into calls. On an existing label it replaces the web view list.
// try_emplace seeds empty addresses without overwriting one a web view already has.
FakeWindow& FakeApp::add_window(const std::string& label, std::vector<std::string> webviews) {
  auto& w = windows[label];
  for (const auto& webview : webviews) webview_urls.try_emplace(webview, "");
  w.webviews = std::move(webviews);
  return w;
}

void FakeApp::fire(const std::string& label, const WindowEvent& event) {
  auto* w = window(label);
  if (w == nullptr) return;
  // Listeners are copied first, so a listener that adds another listener or erases this window
  // cannot break the loop. Listeners added during the loop are not called this time.
  const auto listeners = w->listeners;
  for (const auto& listener : listeners) listener(label, event);
}

std::vector<std::string> FakeApp::calls_starting(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const auto& call : calls) {
    if (call.starts_with(prefix)) out.push_back(call);
  }
  return out;
}

// Each task leaves the queue before it runs, because it may append to pending. Tasks it spawns in
// OnDemand mode are then run in the same drain, after those already waiting.
void FakeApp::run_pending() {
  while (!pending.empty()) {
    auto task = std::move(pending.front());
    pending.erase(pending.begin());
    task();
  }
}

// Unlike build_webview_window, the window holds no web views and keeps FakeWindow's default
// positions, monitor and scale.
Status FakeApp::build_bare_window(const WindowSettings& settings) {
  record("build_bare_window " + settings.label);
  if (auto e = failure("build_bare_window")) return *e;
  if (windows.contains(settings.label))
    return make_error("a window labelled " + settings.label + " exists already");
  window_settings.insert_or_assign(settings.label, settings);
  auto& w = windows[settings.label];
  w.title = settings.title;
  w.visible = settings.visible == Toggle::On;
  w.resizable = settings.resizable == Toggle::On;
  // At scale 1 a logical pixel is a physical one.
  w.inner_size = {static_cast<std::uint32_t>(settings.inner_size.width),
                  static_cast<std::uint32_t>(settings.inner_size.height)};
  // The outer size starts equal to the inner size, so outer and inner queries agree until a test
  // changes one of them.
  w.outer_size = w.inner_size;
  return {};
}

// The window's only web view takes the window's label. The description is stored with that label
// written into it, and the window starts at the web view's first address.
Status FakeApp::build_webview_window(const WindowSettings& settings, WebviewDescription webview) {
  record("build_webview_window " + settings.label + " " + webview.first_address.url());
  if (auto e = failure("build_webview_window")) return *e;
  if (windows.contains(settings.label))
    return make_error("a window labelled " + settings.label + " exists already");
  auto& w = windows[settings.label];
  w.title = settings.title;
  w.visible = settings.visible == Toggle::On;
  w.resizable = settings.resizable == Toggle::On;
  // A window holding only a web view of its own label is what get_webview_window looks for.
  w.webviews = {settings.label};
  webview.label = settings.label;
  window_settings.insert_or_assign(settings.label, settings);
  webview_urls[settings.label] = webview.first_address.url();
  descriptions.insert_or_assign(settings.label, std::move(webview));
  return {};
}

// The bounds are recorded as given, in logical units, e.g. "add_child_webview main bar-main 0,0
// 1280x40". They go to added_bounds only; webview_bounds is filled by set_webview_bounds.
Status FakeApp::add_child_webview(std::string_view label, WebviewDescription webview,
                                  LogicalBounds bounds) {
  std::ostringstream call;
  call << "add_child_webview " << label << " " << webview.label << " " << bounds.position.x << ","
       << bounds.position.y << " " << bounds.size.width << "x" << bounds.size.height;
  record(call.str());
  if (auto e = failure("add_child_webview")) return *e;
  auto* w = window(label);
  if (w == nullptr) return no_window(label);
  w->webviews.push_back(webview.label);
  added_bounds.insert_or_assign(webview.label, bounds);
  webview_urls[webview.label] = webview.first_address.url();
  descriptions.insert_or_assign(webview.label, std::move(webview));
  return {};
}

// This does not consult failing. The answer depends only on whether the window exists, and the
// handle returned is the label itself.
std::optional<std::string> FakeApp::get_window(std::string_view label) {
  record("get_window " + std::string(label));
  if (window(label) == nullptr) return std::nullopt;
  return std::string(label);
}

std::vector<std::string> FakeApp::all_windows() {
  record("all_windows");
  std::vector<std::string> labels;
  for (const auto& [label, w] : windows) labels.push_back(label);
  return labels;
}

// A web view counts as found only if some window lists it. It does not consult failing.
std::optional<std::string> FakeApp::get_webview(std::string_view label) {
  record("get_webview " + std::string(label));
  if (!owner_of(label)) return std::nullopt;
  return std::string(label);
}

// This succeeds only when the owner shares the web view's label and lists nothing else. After
// add_child_webview on that window, it returns nothing.
std::optional<std::string> FakeApp::get_webview_window(std::string_view label) {
  record("get_webview_window " + std::string(label));
  auto owner = owner_of(label);
  if (!owner || *owner != label) return std::nullopt;
  for (const auto& webview : windows.find(*owner)->second.webviews) {
    if (webview != label) return std::nullopt;
  }
  return std::string(label);
}

std::optional<std::string> FakeApp::window_of_webview(std::string_view webview) {
  record("window_of_webview " + std::string(webview));
  return owner_of(webview);
}

std::vector<std::string> FakeApp::webviews_of_window(std::string_view label) {
  record("webviews_of_window " + std::string(label));
  auto* w = window(label);
  return w == nullptr ? std::vector<std::string>{} : w->webviews;
}

// Queries: recorded, then answered from the window's fields.
#define KELVARO_FAKE_QUERY(name, type, field)          \
  Result<type> FakeApp::name(std::string_view label) { \
    record(#name " " + std::string(label));            \
    if (auto e = failure(#name)) return *e;            \
    auto* w = window(label);                           \
    if (w == nullptr) return no_window(label);         \
    return w->field;                                   \
  }
// Each query returns whatever the field last held, e.g. window_scale_factor gives 1.0 until a test
// sets scale. A listed failure wins over a missing window.
KELVARO_FAKE_QUERY(window_inner_size, PhysicalSize, inner_size)
KELVARO_FAKE_QUERY(window_inner_position, PhysicalPosition, inner_position)
KELVARO_FAKE_QUERY(window_monitor_bounds, PhysicalBounds, monitor)
KELVARO_FAKE_QUERY(window_outer_position, PhysicalPosition, outer_position)
KELVARO_FAKE_QUERY(window_outer_size, PhysicalSize, outer_size)
KELVARO_FAKE_QUERY(window_scale_factor, double, scale)
KELVARO_FAKE_QUERY(window_is_minimized, bool, minimized)
KELVARO_FAKE_QUERY(window_is_maximized, bool, maximized)
KELVARO_FAKE_QUERY(window_is_fullscreen, bool, fullscreen)
KELVARO_FAKE_QUERY(window_is_focused, bool, focused)
KELVARO_FAKE_QUERY(window_is_resizable, bool, resizable)
#undef KELVARO_FAKE_QUERY

// Changes: recorded with their arguments, then applied to the window's fields.
#define KELVARO_FAKE_CHANGE(name, args, apply)                \
  record(std::string(#name " ") + std::string(label) + args); \
  if (auto e = failure(#name)) return *e;                     \
  auto* w = window(label);                                    \
  if (w == nullptr) return no_window(label);                  \
  apply;                                                      \
  return {};

Status FakeApp::show_window(std::string_view label){
    // Only sets visible; focus, events and other flags are untouched.
    KELVARO_FAKE_CHANGE(show_window, "",
                        w->visible = true)} Status FakeApp::focus_window(std::string_view label){
    KELVARO_FAKE_CHANGE(focus_window, "",
                        w->focused = true)} Status FakeApp::minimize_window(std::string_view label){
    // The window flags are independent: minimizing leaves maximized as it was, and no change
    // touches the sizes.
    KELVARO_FAKE_CHANGE(minimize_window, "", w->minimized = true)} Status
    FakeApp::unminimize_window(std::string_view label){KELVARO_FAKE_CHANGE(
        unminimize_window, "",
        w->minimized = false)} Status FakeApp::maximize_window(std::string_view label){
        KELVARO_FAKE_CHANGE(maximize_window, "", w->maximized = true)} Status
    FakeApp::unmaximize_window(std::string_view label){
        KELVARO_FAKE_CHANGE(unmaximize_window, "", w->maximized = false)} Status
    FakeApp::set_window_fullscreen(std::string_view label, Toggle on){
        // For example, set_window_fullscreen on "main" with On records "set_window_fullscreen main
        // on" and sets fullscreen.
        KELVARO_FAKE_CHANGE(set_window_fullscreen, " " + on_off(on),
                            w->fullscreen = on == Toggle::On)} Status
    FakeApp::set_window_enabled(std::string_view label, Toggle on){KELVARO_FAKE_CHANGE(
        set_window_enabled, " " + on_off(on),
        w->enabled = on == Toggle::On)} Status FakeApp::set_window_title(std::string_view label,
                                                                         std::string title){
        // The title goes into the record unquoted, so a title with spaces reads as several
        // arguments.
        KELVARO_FAKE_CHANGE(set_window_title, " " + title, w->title = title)} Status
    FakeApp::set_window_resizable(std::string_view label, Toggle on) {
  KELVARO_FAKE_CHANGE(set_window_resizable, " " + on_off(on), w->resizable = on == Toggle::On)
}

// The window on the desktop.
namespace {
// Formats each rectangle as " x,y,width,height", e.g. " 0,0,100,50 0,50,100,10". No shape gives "
// none". A shape with no rectangles gives an empty string, so the record ends at the label.
std::string shape_text(const std::optional<WindowShape>& shape) {
  if (!shape) return " none";
  std::string text;
  for (const auto& r : shape->rects) {
    text += " " + std::to_string(r.position.x) + "," + std::to_string(r.position.y) + "," +
            std::to_string(r.size.width) + "," + std::to_string(r.size.height);
  }
  return text;
}
}  // namespace

// The record shows only the count, e.g. " badge 3", while overlay stores the whole badge. A null
// badge clears it.
Status FakeApp::set_taskbar_overlay(std::string_view label,
                                    std::optional<TaskbarBadge> badge){KELVARO_FAKE_CHANGE(
    set_taskbar_overlay, (badge ? " badge " + std::to_string(badge->count) : " none"),
    w->overlay = std::move(badge))} Status FakeApp::request_window_attention(std::string_view label,
                                                                             AttentionKind kind){
    // The kind is recorded but not stored. wants_attention is set from the focus flag each time,
    // so a call on a focused window clears it.
    KELVARO_FAKE_CHANGE(request_window_attention,
                        std::string(kind == AttentionKind::Informational ? " informational"
                                                                         : " critical"),
                        w->wants_attention = !w->focused)} Status
    FakeApp::set_window_shape(std::string_view label,
                              std::optional<WindowShape> shape){KELVARO_FAKE_CHANGE(
        set_window_shape, shape_text(shape),
        w->shape = std::move(shape))} Status FakeApp::refresh_resize_ring(std::string_view label){
        // Only counted; nothing else about the window changes.
        KELVARO_FAKE_CHANGE(refresh_resize_ring, "", ++w->resize_ring_refreshes)}
#undef KELVARO_FAKE_CHANGE

// The window is always removed once it exists, since listeners cannot veto the close.
// Descriptions, settings, bounds and scripts of its web views are kept.
Status FakeApp::close_window(std::string_view label) {
  record("close_window " + std::string(label));
  if (auto e = failure("close_window")) return *e;
  auto* w = window(label);
  if (w == nullptr) return no_window(label);
  // Both events carry scale 1.0 and Toggle::Off, whatever the window's own scale.
  fire(std::string(label), {WindowEventKind::CloseRequested, {}, {}, 1.0, Toggle::Off});
  fire(std::string(label), {WindowEventKind::Destroyed, {}, {}, 1.0, Toggle::Off});
  // The window is looked up again rather than reusing w, since a listener may already have erased
  // it.
  if (auto it = windows.find(label); it != windows.end()) {
    for (const auto& webview : it->second.webviews) webview_urls.erase(webview);
    windows.erase(it);
  }
  return {};
}

// The web view must belong to some window. Its physical bounds replace those last set.
Status FakeApp::set_webview_bounds(std::string_view webview, PhysicalBounds b) {
  std::ostringstream call;
  call << "set_webview_bounds " << webview << " " << b.position.x << "," << b.position.y << " "
       << b.size.width << "x" << b.size.height;
  record(call.str());
  if (auto e = failure("set_webview_bounds")) return *e;
  if (!owner_of(webview)) return no_webview(webview);
  webview_bounds.insert_or_assign(std::string(webview), b);
  return {};
}

// Listeners are kept in the order added and are called in that order by fire.
Status FakeApp::add_window_event_listener(std::string_view label, WindowEventListener listener) {
  record("add_window_event_listener " + std::string(label));
  if (auto e = failure("add_window_event_listener")) return *e;
  auto* w = window(label);
  if (w == nullptr) return no_window(label);
  w->listeners.push_back(std::move(listener));
  return {};
}

// Scripts are only stored per web view, in order, never run. The record holds the whole script
// text.
Status FakeApp::eval_in_webview(std::string_view webview, std::string script) {
  record("eval_in_webview " + std::string(webview) + " " + script);
  if (auto e = failure("eval_in_webview")) return *e;
  if (!owner_of(webview)) return no_webview(webview);
  scripts[std::string(webview)].push_back(std::move(script));
  return {};
}

// Only replaces the address that webview_url reports; no events or load callbacks follow.
Status FakeApp::navigate_webview(std::string_view webview, std::string url) {
  record("navigate_webview " + std::string(webview) + " " + url);
  if (auto e = failure("navigate_webview")) return *e;
  if (!owner_of(webview)) return no_webview(webview);
  webview_urls[std::string(webview)] = url;
  return {};
}

// Checks that the web view exists and does nothing else.
Status FakeApp::reload_webview(std::string_view webview) {
  record("reload_webview " + std::string(webview));
  if (auto e = failure("reload_webview")) return *e;
  if (!owner_of(webview)) return no_webview(webview);
  return {};
}

Result<std::string> FakeApp::webview_url(std::string_view webview) {
  record("webview_url " + std::string(webview));
  if (auto e = failure("webview_url")) return *e;
  auto it = webview_urls.find(webview);
  // This needs both an address entry and an owner. A web view pushed into a window's list by hand
  // has no address and is reported missing.
  if (it == webview_urls.end() || !owner_of(webview)) return no_webview(webview);
  return it->second;
}

namespace {
// The platform facade as the fake offers it: a user agent per web view and recorded callbacks.
class FakePlatformWebview final : public PlatformWebview {
 public:
  FakePlatformWebview(FakeApp& app, std::string label) : app_(app), label_(std::move(label)) {}
  std::string label() const override { return label_; }
  // An agent never set reads as an empty string.
  std::string user_agent() const override {
    auto it = app_.user_agents.find(label_);
    return it == app_.user_agents.end() ? std::string() : it->second;
  }
  void set_user_agent(const std::string& agent) override {
    // Writes to calls directly, so these lines follow the with_platform_webview line of the task
    // that made them.
    app_.calls.push_back("set_user_agent " + label_ + " " + agent);
    app_.user_agents[label_] = agent;
  }
  // Callbacks are only stored under the web view's label; a test that wants a load failure calls
  // them itself.
  void on_load_failed(LoadFailedCallback callback) override {
    app_.calls.push_back("on_load_failed " + label_);
    app_.load_failed[label_].push_back(std::move(callback));
  }

 private:
  FakeApp& app_;
  std::string label_;
};
}  // namespace

Status FakeApp::with_platform_webview(std::string_view webview, WebviewTask task) {
  record("with_platform_webview " + std::string(webview));
  if (auto e = failure("with_platform_webview")) return *e;
  if (!owner_of(webview)) return no_webview(webview);
  // The facade lives only for this call. It holds a reference to the fake, so the task must not
  // keep it after returning.
  FakePlatformWebview platform(*this, std::string(webview));
  task(platform);
  return {};
}

// Runs the task inside the call. When run_on_event_loop is listed as failing, the task never runs.
Status FakeApp::run_on_event_loop(Task task) {
  record("run_on_event_loop");
  if (auto e = failure("run_on_event_loop")) return *e;
  task();
  return {};
}

// This does not consult failing. Inline runs the task before returning; OnDemand queues it until
// run_pending.
void FakeApp::spawn_async(Task task) {
  record("spawn_async");
  if (spawn == Spawn::Inline) {
    task();
  } else {
    pending.push_back(std::move(task));
  }
}

Result<std::string> FakeApp::app_data_dir() {
  record("app_data_dir");
  if (auto e = failure("app_data_dir")) return *e;
  return data_dir;
}

// Only the code is stored; the fake keeps going, so test code after the call still runs.
void FakeApp::exit_app(int code) {
  record("exit_app " + std::to_string(code));
  exit_code = code;
}

// The outcome, if given, runs before the method returns and gets the same status the method
// returns.
Status FakeApp::open_with_system(std::string_view text, Outcome outcome) {
  record("open_with_system " + std::string(text));
  auto e = failure("open_with_system");
  if (outcome) outcome(e ? Status(*e) : Status());
  if (e) return *e;
  return {};
}

// The request's url and the consent are recorded, and nothing else happens. It has no result and
// cannot fail.
void FakeApp::open_for_page(std::string_view webview, const NavigationRequest& request,
                            Consent consent) {
  record("open_for_page " + std::string(webview) + " " + request.url +
         (consent == Consent::Given ? " given" : " ask"));
}

// Only the title is filled, from product_name as it is at this call.
Notification FakeApp::notification_builder() {
  record("notification_builder");
  Notification notification;
  notification.title = product_name;
  return notification;
}

Status FakeApp::show_notification(Notification notification) {
  record("show_notification " + notification.title + "|" + notification.body);
  auto e = failure("show_notification");
  // on_outcome runs before the method returns, with the fake failure when show_notification is
  // listed in failing.
  if (notification.on_outcome) notification.on_outcome(e ? Status(*e) : Status());
  if (e) return *e;
  return {};
}

}  // namespace kelvaro::framework::testing
