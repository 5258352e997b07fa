// Test program for the framework. The first line on stdin describes the windows, web views,
// assets (or the program's own bundle) and grants; every later line is one action, run on the
// reading thread (so it takes the framework's cross-thread path). Events and answers go to
// stdout as JSON lines.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "config/assets.h"
#include "config/context.h"
#include "framework/app.h"
#include "framework/facilities.h"
#include "framework/single_instance.h"
#include "framework/window_state.h"
#include "src/framework_context.h"

namespace fw = kelvaro::framework;
using nlohmann::json;

namespace {

std::mutex out_mutex;
void emit(const json& event) {
  std::lock_guard lock(out_mutex);
  std::fputs((event.dump() + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class JsonAssets final : public fw::AssetSource {
 public:
  explicit JsonAssets(json assets) : assets_(std::move(assets)) {}
  void setup(fw::App&) const override { emit({{"event", "assets_setup"}}); }
  std::optional<std::string> get(std::string_view key) const override {
    auto it = assets_.find(std::string(key));
    if (it == assets_.end()) return std::nullopt;
    return (*it)["text"].get<std::string>();
  }
  std::vector<std::string> csp_hashes(std::string_view key) const override {
    auto it = assets_.find(std::string(key));
    if (it == assets_.end() || !it->contains("hashes")) return {};
    return (*it)["hashes"].get<std::vector<std::string>>();
  }

 private:
  json assets_;
};

// The local origin's content: the program's own bundle and policy, served exactly as the
// program serves them, when the test asks for "bundle"; else the test's assets and policy.
fw::LocalContent local_content_from(const json& config) {
  if (config.value("bundle", false)) {
    return kelvaro::shell::local_content(
        kelvaro::config::build_context(kelvaro::config::embedded_assets()));
  }
  return {std::make_shared<JsonAssets>(config.value("assets", json::object())),
          config.value("csp", std::string("default-src 'self'"))};
}

fw::CommandGrants grants_from(const json& table) {
  fw::CommandGrants grants;
  for (const auto& [command, list] : table.items()) {
    auto& out = grants[command];
    for (const auto& entry : list) {
      fw::CommandGrant grant;
      if (entry.contains("remote_prefix")) {
        grant.context = fw::GrantContext::remote(
            [prefix = entry["remote_prefix"].get<std::string>()](std::string_view url) {
              return url.starts_with(prefix);
            });
      }
      for (const auto& p : entry.value("windows", json::array()))
        grant.windows.emplace_back(p.get<std::string>());
      for (const auto& p : entry.value("webviews", json::array()))
        grant.webviews.emplace_back(p.get<std::string>());
      out.push_back(std::move(grant));
    }
  }
  return grants;
}

fw::Rgba colour(const json& c) {
  return {c[0].get<std::uint8_t>(), c[1].get<std::uint8_t>(), c[2].get<std::uint8_t>(), 255};
}

fw::Toggle toggle(const json& spec, const char* key, fw::Toggle fallback) {
  if (!spec.contains(key)) return fallback;
  return spec[key].get<bool>() ? fw::Toggle::On : fw::Toggle::Off;
}

// ---- the window on the desktop ----

std::string_view trigger_name(const fw::NavigationRequest& request) {
  switch (request.trigger) {
    case fw::NavigationTrigger::UserChoice: return "user-choice";
    case fw::NavigationTrigger::UserAction: return "user-action";
    case fw::NavigationTrigger::TopDocument: return "top-document";
    case fw::NavigationTrigger::Unattributed: break;
  }
  return "unattributed";
}

fw::PermissionAnswer permission_answer(const json& config) {
  const std::string answer = config.value("permission", "default");
  if (answer == "allow") return fw::PermissionAnswer::Allow;
  if (answer == "deny") return fw::PermissionAnswer::Deny;
  return fw::PermissionAnswer::Default;
}

// A badge of one colour over its whole square.
fw::OverlayImage solid_badge(const json& c) {
  fw::OverlayImage badge;
  for (std::size_t i = 0; i < badge.rgba.size(); i += 4) {
    badge.rgba[i] = c[0].get<std::uint8_t>();
    badge.rgba[i + 1] = c[1].get<std::uint8_t>();
    badge.rgba[i + 2] = c[2].get<std::uint8_t>();
    badge.rgba[i + 3] = 255;
  }
  return badge;
}

std::optional<fw::WindowShape> shape_of(const json& rects, const json& ellipse) {
  if (rects.is_null()) return std::nullopt;
  fw::WindowShape shape;
  for (const auto& r : rects) {
    shape.rects.push_back({{r[0].get<std::int32_t>(), r[1].get<std::int32_t>()},
                           {r[2].get<std::uint32_t>(), r[3].get<std::uint32_t>()}});
  }
  if (ellipse.is_number_integer()) shape.corner_ellipse = ellipse.get<std::int32_t>();
  return shape;
}

fw::WebviewDescription describe(fw::App& app, const json& spec, const json& config) {
  fw::WebviewDescription d;
  d.label = spec["label"];
  d.first_address = spec.contains("local") ? fw::FirstAddress::local(spec["local"])
                                           : fw::FirstAddress::external(spec.value("url", ""));
  if (spec.contains("script")) d.injected_script = spec["script"].get<std::string>();
  if (spec.contains("background")) d.background = colour(spec["background"]);
  d.kind = spec.value("kind", "page") == "light" ? fw::WebviewKind::LightLocal
                                                 : fw::WebviewKind::Page;
  const std::string label = d.label;
  const std::string cancel = config.value("cancel_prefix", "\x01");
  d.on_navigation = [label, cancel](const fw::NavigationRequest& request) {
    emit({{"event", "navigation"},
          {"webview", label},
          {"url", request.url},
          {"trigger", trigger_name(request)}});
    return request.url.starts_with(cancel) ? fw::NavigationDecision::Cancel
                                           : fw::NavigationDecision::Proceed;
  };
  d.on_new_window = [label](const fw::NavigationRequest& request) {
    emit({{"event", "new_window"},
          {"webview", label},
          {"url", request.url},
          {"trigger", trigger_name(request)}});
    return fw::NewWindowAnswer{};
  };
  d.on_page_load = [](const fw::PageLoadEvent& e) {
    emit({{"event", "load"},
          {"webview", e.webview},
          {"url", e.url},
          {"kind", e.kind == fw::PageLoad::Started ? "started" : "finished"}});
  };
  d.on_title_changed = [](const std::string& webview, const std::string& title) {
    emit({{"event", "title"}, {"webview", webview}, {"title", title}});
  };
  if (spec.value("permission_hook", true)) {
    d.on_permission = [answer = permission_answer(config)](const std::string& webview,
                                                           fw::PermissionKind kind) {
      emit({{"event", "permission"}, {"webview", webview}, {"kind", static_cast<int>(kind)}});
      return answer;
    };
  }
  d.zoom = toggle(spec, "zoom", fw::Toggle::Off);
  d.stand_in_capture_devices = toggle(spec, "stand_in_capture_devices", fw::Toggle::Off);
  (void)app;
  return d;
}

fw::WindowSettings window_settings(const json& spec) {
  fw::WindowSettings s;
  s.label = spec["label"];
  s.title = spec.value("title", s.label);
  s.inner_size = {spec.value("width", 600.0), spec.value("height", 400.0)};
  if (spec.contains("min")) s.min_inner_size = fw::LogicalSize{spec["min"][0], spec["min"][1]};
  s.decorations = toggle(spec, "decorations", fw::Toggle::On);
  s.visible = toggle(spec, "visible", fw::Toggle::On);
  s.resizable = toggle(spec, "resizable", fw::Toggle::On);
  s.taskbar_entry = toggle(spec, "taskbar", fw::Toggle::On);
  if (spec.contains("background")) s.background = colour(spec["background"]);
  if (spec.contains("position"))
    s.position = fw::LogicalPosition{spec["position"][0], spec["position"][1]};
  if (spec.contains("owner")) s.owner = spec["owner"].get<std::string>();
  return s;
}

const char* kind_name(fw::WindowEventKind kind) {
  switch (kind) {
    case fw::WindowEventKind::Resized: return "resized";
    case fw::WindowEventKind::StateChanged: return "state_changed";
    case fw::WindowEventKind::ScaleChanged: return "scale_changed";
    case fw::WindowEventKind::Focused: return "focused";
    case fw::WindowEventKind::Destroyed: return "destroyed";
    case fw::WindowEventKind::Moved: return "moved";
    case fw::WindowEventKind::CloseRequested: return "close_requested";
    case fw::WindowEventKind::ThemeChanged: return "theme_changed";
  }
  return "?";
}

json status_json(const fw::Status& s) {
  return s ? json{{"ok", true}} : json{{"ok", false}, {"error", s.error().message}};
}
template <class T>
json result_json(const fw::Result<T>& r, auto&& convert) {
  return r ? json{{"ok", true}, {"value", convert(r.value())}}
           : json{{"ok", false}, {"error", r.error().message}};
}

fw::Status build_window(fw::App& app, const json& spec, const json& config) {
  auto settings = window_settings(spec);
  if (spec.value("single", false)) {
    return app.build_webview_window(settings, describe(app, spec["webviews"][0], config));
  }
  auto status = app.build_bare_window(settings);
  if (!status) return status;
  for (const auto& view : spec.value("webviews", json::array())) {
    const auto& b = view["bounds"];
    status = app.add_child_webview(settings.label, describe(app, view, config),
                                   {{b[0], b[1]}, {b[2], b[3]}});
    if (!status) return status;
  }
  return {};
}

fw::Status build_windows(fw::App& app, const json& config) {
  for (const auto& spec : config.value("windows", json::array())) {
    if (auto status = build_window(app, spec, config); !status) return status;
  }
  for (const auto& label : app.all_windows()) {
    for (const auto& webview : app.webviews_of_window(label)) {
      app.with_platform_webview(
             webview,
             [](fw::PlatformWebview& platform) {
               platform.on_load_failed(
                   [name = platform.label()](const std::string& url, fw::OfflineClass kind) {
                     emit({{"event", "load_failed"},
                           {"webview", name},
                           {"url", url},
                           {"class", std::string(fw::to_string(kind))}});
                     return fw::LoadFailedAnswer::ErrorPage;
                   });
             })
          .ignore();
    }
  }
  return {};
}

// Operations on the window on the desktop.
std::optional<json> desktop_action(fw::App& app, const std::string& op, const json& a) {
  const std::string w = a.value("window", "");
  if (op == "overlay") {
    std::optional<fw::TaskbarBadge> badge;
    if (!a["badge"].is_null())
      badge = fw::TaskbarBadge{solid_badge(a["badge"]), a.value("count", 1U)};
    return status_json(app.set_taskbar_overlay(w, badge));
  }
  if (op == "attention")
    return status_json(app.request_window_attention(w, fw::AttentionKind::Informational));
  if (op == "shape")
    return status_json(app.set_window_shape(w, shape_of(a["rects"], a.value("ellipse", json()))));
  if (op == "refresh_ring") return status_json(app.refresh_resize_ring(w));
  if (op == "unmaximize") return status_json(app.unmaximize_window(w));
  return std::nullopt;
}

// One action from stdin, on the reading thread.
json run_action(fw::App& app, const json& a, const json& config) {
  const std::string op = a["op"];
  const std::string w = a.value("window", "");
  const std::string v = a.value("webview", "");
  auto size_json = [](fw::PhysicalSize s) { return json{s.width, s.height}; };
  auto same = [](const auto& x) { return json(x); };
  if (op == "inner_size") return result_json(app.window_inner_size(w), size_json);
  if (op == "outer_size") return result_json(app.window_outer_size(w), size_json);
  if (op == "inner_position")
    return result_json(app.window_inner_position(w), [](fw::PhysicalPosition p) {
      return json{p.x, p.y};
    });
  if (op == "monitor")
    return result_json(app.window_monitor_bounds(w), [](fw::PhysicalBounds b) {
      return json{b.position.x, b.position.y, b.size.width, b.size.height};
    });
  if (op == "outer_position")
    return result_json(app.window_outer_position(w), [](fw::PhysicalPosition p) {
      return json{p.x, p.y};
    });
  if (op == "scale") return result_json(app.window_scale_factor(w), same);
  if (op == "focused") return result_json(app.window_is_focused(w), same);
  if (op == "maximized") return result_json(app.window_is_maximized(w), same);
  if (op == "minimized") return result_json(app.window_is_minimized(w), same);
  if (op == "fullscreen") return result_json(app.window_is_fullscreen(w), same);
  if (op == "resizable") return result_json(app.window_is_resizable(w), same);
  if (op == "url") return result_json(app.webview_url(v), same);
  if (op == "windows") return {{"ok", true}, {"value", app.all_windows()}};
  if (op == "build") return status_json(build_window(app, a["spec"], config));
  if (op == "webviews") return {{"ok", true}, {"value", app.webviews_of_window(w)}};
  if (op == "window_of") return {{"ok", true}, {"value", app.window_of_webview(v).value_or("")}};
  if (op == "webview_window")
    return {{"ok", true}, {"value", app.get_webview_window(v).value_or("")}};
  if (op == "show") return status_json(app.show_window(w));
  if (op == "focus") return status_json(app.focus_window(w));
  if (op == "close") return status_json(app.close_window(w));
  if (op == "set_title") return status_json(app.set_window_title(w, a["title"]));
  if (op == "set_enabled")
    return status_json(
        app.set_window_enabled(w, a["on"].get<bool>() ? fw::Toggle::On : fw::Toggle::Off));
  if (op == "eval") return status_json(app.eval_in_webview(v, a["script"]));
  if (op == "navigate") return status_json(app.navigate_webview(v, a["url"]));
  if (op == "reload") return status_json(app.reload_webview(v));
  if (op == "bounds") {
    const auto& b = a["bounds"];
    return status_json(
        app.set_webview_bounds(v, {{b[0].get<std::int32_t>(), b[1].get<std::int32_t>()},
                                   {b[2].get<std::uint32_t>(), b[3].get<std::uint32_t>()}}));
  }
  if (op == "maximize") return status_json(app.maximize_window(w));
  if (op == "minimize") return status_json(app.minimize_window(w));
  if (op == "data_dir") return result_json(app.app_data_dir(), same);
  if (op == "notify") {
    auto notification = app.notification_builder();
    if (a.contains("title")) notification.with_title(a["title"]);
    notification.with_body(a.value("body", ""))
        .then([id = a.value("id", 0)](const fw::Status& outcome) {
          json e = status_json(outcome);
          e["event"] = "notification_outcome";
          e["id"] = id;
          emit(e);
        });
    return status_json(app.show_notification(std::move(notification)));
  }
  if (op == "open") {
    return status_json(app.open_with_system(a["text"].get<std::string>(),
                                            [id = a.value("id", 0)](const fw::Status& outcome) {
                                              json e = status_json(outcome);
                                              e["event"] = "open_outcome";
                                              e["id"] = id;
                                              emit(e);
                                            }));
  }
  if (auto done = desktop_action(app, op, a)) return *done;
  if (op == "exit") {
    app.exit_app(a.value("code", 0));
    return {{"ok", true}};
  }
  return {{"ok", false}, {"error", "unknown op " + op}};
}

fw::Handling handle(fw::App& app, fw::Invocation call) {
  const json args = std::holds_alternative<json>(call.payload) ? std::get<json>(call.payload)
                                                               : json();
  if (call.command == "echo") {
    std::move(call.responder).resolve(args);
  } else if (call.command == "fail") {
    std::move(call.responder).reject(args.value("error", json("failed")));
  } else if (call.command == "report" || call.command == "note") {
    emit({{"event", call.command},
          {"webview", call.webview},
          {"window", call.window},
          {"args", args}});
    std::move(call.responder).resolve(nullptr);
  } else if (call.command == "drop") {
    // Dropped unanswered on purpose.
  } else if (call.command == "bytes") {
    const auto* raw = std::get_if<fw::RawBytes>(&call.payload);
    std::move(call.responder).resolve(raw ? json(*raw) : json("not bytes"));
  } else if (call.command == "read_args") {
    auto dark = fw::bool_argument(call.payload, "dark", call.command);
    if (!dark) {
      std::move(call.responder).reject(dark.error().message);
      return fw::Handling::Handled;
    }
    auto unread = fw::optional_u32_argument(call.payload, "unread", call.command);
    if (!unread) {
      std::move(call.responder).reject(unread.error().message);
      return fw::Handling::Handled;
    }
    std::move(call.responder)
        .resolve(
            {{"dark", dark.value()}, {"unread", unread.value() ? json(*unread.value()) : json()}});
  } else if (call.command == "worker_window") {
    // A worker asks the loop (and waits), then changes the window (queued), then answers.
    app.spawn_async([&app, call = std::move(call)]() mutable {
      auto size = app.window_inner_size(call.window);
      auto focused = app.window_is_focused(call.window);
      app.set_window_title(call.window, "changed by a worker").ignore();
      auto missing = app.window_inner_size("no-such-window");
      std::move(call.responder)
          .resolve({{"size", size ? json{size.value().width, size.value().height} : json()},
                    {"focused_ok", focused.ok()},
                    {"missing_error", missing ? "" : missing.error().message}});
    });
  } else {
    return fw::Handling::NotHandled;
  }
  return fw::Handling::Handled;
}

// The facilities the test asks for, in its order.
void add_facilities(fw::AppBuilder& builder, const json& config) {
  for (const auto& name : config.value("facilities", json::array())) {
    if (name == "single_instance") {
      builder.add_plugin(fw::single_instance(
          [](fw::App& app, const std::vector<std::string>& args, const std::string& cwd) {
            emit({{"event", "second_instance"}, {"args", args}, {"cwd", cwd}});
            if (!app.get_window("main")) return;
            app.show_window("main").ignore();
            app.unminimize_window("main").ignore();
            app.focus_window("main").ignore();
          }));
    } else if (name == "window_state") {
      fw::WindowStateSettings settings;
      if (config.contains("track")) {
        settings.filter =
            [labels = config["track"].get<std::vector<std::string>>()](std::string_view label) {
              return std::find(labels.begin(), labels.end(), label) != labels.end();
            };
      }
      builder.add_plugin(fw::window_state(std::move(settings)));
    } else if (name == "opener") {
      builder.add_plugin(fw::system_opener());
    } else if (name == "notifications") {
      builder.add_plugin(fw::desktop_notifications());
    }
  }
}

}  // namespace

int main() {
  std::string line;
  if (!std::getline(std::cin, line)) return 2;
  const json config = json::parse(line);

  fw::AppBuilder builder;
  builder.set_identifier(config.value("identifier", "com.kelvaro.probe"));
  builder.set_product_name(config.value("product_name", "Probe"));
  if (config.contains("icon_file")) {
    std::ifstream icon(config["icon_file"].get<std::string>(), std::ios::binary);
    builder.set_window_icon(
        {std::istreambuf_iterator<char>(icon), std::istreambuf_iterator<char>()});
  }
  add_facilities(builder, config);
  builder.set_local_content(local_content_from(config));
  builder.set_command_grants(grants_from(config.value("grants", json::object())));
  builder.set_setup_hook([config](fw::App& app) { return build_windows(app, config); });
  fw::App* handle_app = nullptr;
  builder.set_invoke_handler(
      [&handle_app](fw::Invocation call) { return handle(*handle_app, std::move(call)); });
  auto built = builder.build();
  if (!built) {
    std::fprintf(stderr, "build failed: %s\n", built.error().message.c_str());
    return 3;
  }
  auto app = std::move(built).value();
  handle_app = app.get();

  std::thread([&app = *app, config] {
    std::string action;
    while (std::getline(std::cin, action)) {
      if (action.empty()) continue;
      const json a = json::parse(action);
      json result = run_action(app, a, config);
      result["event"] = "result";
      result["id"] = a.value("id", 0);
      emit(result);
    }
  }).detach();

  fw::run_event_loop(std::move(app), [](fw::App& running, const fw::RunEvent& event) {
    switch (event.kind) {
      case fw::RunEventKind::Ready: emit({{"event", "ready"}}); break;
      case fw::RunEventKind::Window: {
        json e{{"event", "window"},
               {"window", event.window},
               {"kind", kind_name(event.window_event.kind)}};
        if (event.window_event.kind == fw::WindowEventKind::Resized)
          e["size"] = {event.window_event.size.width, event.window_event.size.height};
        if (event.window_event.kind == fw::WindowEventKind::Focused)
          e["focused"] = event.window_event.focused == fw::Toggle::On;
        emit(e);
        if (event.window_event.kind == fw::WindowEventKind::Destroyed && event.window == "main")
          running.exit_app(0);
        break;
      }
      case fw::RunEventKind::ExitRequested:
        emit({{"event", "exit_requested"}, {"code", event.exit_code}});
        break;
      case fw::RunEventKind::Exit: emit({{"event", "exit"}, {"code", event.exit_code}}); break;
    }
  });
}
