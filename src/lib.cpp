#include "src/lib.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "config/identity.h"
#include "framework/atomic_file.h"
#include "src/frame.h"
#include "src/labels.h"
#include "src/page_load.h"
#include "src/policy.h"
#include "src/recovery.h"
#include "src/shape.h"
#include "src/shell_info.h"

namespace kelvaro::shell {

Url start_address(fw::App& app) {
  return start_address(app.state<MainAgency>().get(), app.state<SignedIn>().get(),
                       app.state<Places>());
}

Url local_start_page() {
  // The address is fixed, so this never stops.
  auto local_start = Url::parse(fw::local_url(kStartPage));
  if (!local_start) fw::stop("the local page parses");
  return *std::move(local_start);
}

// --- Windows --------------------------------------------------------------------------------

namespace {

// The title bar: the local title-bar page, with no script, hook or zoom of its own; the keyboard
// stays with the page below it.
fw::WebviewDescription title_bar(std::string_view label) {
  fw::WebviewDescription bar;
  bar.label = bar_label(label);
  bar.first_address = fw::FirstAddress::local(std::string(kTitleBarPage));
  bar.background = kBarBackground;
  bar.zoom = fw::Toggle::Off;
  bar.keyboard = fw::Toggle::Off;
  bar.kind = fw::WebviewKind::LightLocal;
  // A closed window's title bar serves the next window.
  bar.reuse = fw::Toggle::On;
  return bar;
}

// An application window: undecorated, hidden until its caller shows it, centred.
fw::WindowSettings window_settings(std::string_view label, double width, double height) {
  fw::WindowSettings settings;
  settings.label = std::string(label);
  settings.title = std::string(config::kPersianProductName);
  settings.inner_size = {width, height};
  settings.min_inner_size = kMinimumWindowSize;
  settings.visible = fw::Toggle::Off;
  settings.decorations = fw::Toggle::Off;
  settings.background = kBarBackground;
  return settings;
}

// A window that could not be finished goes again: undecorated and perhaps without its title bar,
// it would have no way to be closed. Its label is never used again, so neither is its record.
fw::Status take_down(fw::App& app, std::string_view label, fw::Status failure) {
  app.close_window(label).ignore();
  app.state<Frames>().forget(label);
  return failure;
}

}  // namespace

fw::WebviewDescription window(fw::App& app, std::string_view label, fw::FirstAddress first,
                              const Places& places, const Url& start) {
  // The window's ShellInfo, fixed from now on.
  const ShellInfo info = make_shell_info(places, start_address(app), start);
  // Into the page script, in place of every placeholder.
  std::string page_script = replace_shell_placeholder(kPageScriptTemplate, shell_info_json(info));
  fw::WebviewDescription page;
  page.label = page_label(label);
  page.first_address = std::move(first);
  page.injected_script = std::move(page_script);
  page.background = kPageBackground;
  page.zoom = fw::Toggle::On;
  page.kind = fw::WebviewKind::Page;
  // The page policy and the page-load hook. The application outlives every web view.
  const std::string own_label = page.label;
  page.on_navigation = [&app, own_label](const fw::NavigationRequest& requested) {
    return on_navigation(app, own_label, requested);
  };
  page.on_new_window = [&app, own_label, places, start](const fw::NavigationRequest& requested) {
    return on_new_window(app, own_label, places, start, requested);
  };
  page.on_permission = [&app](const std::string& requester, fw::PermissionKind kind) {
    return on_permission_request(app, requester, kind);
  };
  page.on_page_load = [&app](const fw::PageLoadEvent& event) { on_page_load(app, event); };
  page.on_title_changed = [&app](const std::string& webview, const std::string& title) {
    on_title_changed(app, webview, title);
  };
  page.on_process_ended = [local_start = local_start_page()](const fw::ProcessEndedEvent& ended) {
    return recover_page(local_start, ended);
  };
  return page;
}

fw::Status build_window(fw::App& app, std::string_view label, fw::WebviewDescription page,
                        double width, double height) {
  if (auto built = app.build_bare_window(window_settings(label, width, height)); !built) {
    return built;
  }
  // The title bar across the top.
  const fw::LogicalBounds bar_bounds{{0.0, 0.0}, {width, kTitleBarHeight}};
  if (auto added = app.add_child_webview(label, title_bar(label), bar_bounds); !added) {
    return take_down(app, label, added);
  }
  // The page below it.
  const fw::LogicalBounds page_bounds{{0.0, kTitleBarHeight}, {width, height - kTitleBarHeight}};
  if (auto added = app.add_child_webview(label, std::move(page), page_bounds); !added) {
    return take_down(app, label, added);
  }
  if (auto resizable = app.set_window_resizable(label, fw::Toggle::On); !resizable) {
    return take_down(app, label, resizable);
  }
  // The resize ring, once the loop takes the task up.
  app.run_on_event_loop([&app, window = std::string(label)] { refresh_resize_border(app, window); })
      .ignore();
  // Shape and title bar follow the window's events from now on.
  app.add_window_event_listener(label,
                                [&app](const std::string& window, const fw::WindowEvent& event) {
                                  on_window_event(app, window, event);
                                })
      .ignore();
  // The real bounds, the outline and the first push.
  layout(app, label);
  round_corners(app, label);
  push_frame(app, label);
  return fw::Status::success();
}

void prepare_page(fw::App& app, std::string_view label, const Places& places) {
  // Only a window that has a page web view.
  const auto page = app.get_webview(page_label(label));
  if (!page) return;
  // The page web view's tuning (user agent, offline redirect to the local start page), on the
  // event loop.
  auto tune = [&app, places,
               local_start = local_start_page()](fw::PlatformWebview& webview) mutable {
    tune_webview(app, webview, std::move(places), std::move(local_start));
  };
  app.with_platform_webview(*page, std::move(tune)).ignore();
}

fw::Result<std::string> open_extra_window(fw::App& app, Url requested, const Places& places,
                                          const Url& opener_start, std::string_view opener) {
  // A label never used before in this run.
  const std::string label = next_extra_window_label();
  // Described with the opener's start; the page shares the opener's web process.
  fw::WebviewDescription page = window(app, label, fw::FirstAddress::external(requested.href()),
                                       places, opener_start);
  page.opener = std::string(opener);
  // Built; a window that cannot be built leaves no trace but its number.
  if (auto built = build_window(app, label, std::move(page), kExtraWindowSize.width,
                                kExtraWindowSize.height);
      !built) {
    return built.error();
  }
  // Prepared, shown and focused.
  prepare_page(app, label, places);
  app.show_window(label).ignore();
  app.focus_window(label).ignore();
  return page_label(label);
}

// --- Start-up and shutdown ------------------------------------------------------------------

fw::Status setup(fw::App& app, const Places& places) {
  auto data_dir = app.app_data_dir();
  if (!data_dir) return data_dir.error();
  const std::filesystem::path folder = data_dir.value();
  // What a run killed in the middle of a write left behind goes.
  fw::remove_stale_temporaries(folder, {kMainAgencyFile, kSignedInFile});
  // The two stored agencies, before any window can read them.
  app.manage_state(MainAgency(StoredAddress::load(folder / kMainAgencyFile)));
  app.manage_state(SignedIn(StoredAddress::load(folder / kSignedInFile)));
  // The main window's page web view, on the local start page.
  const Url start = start_address(app);
  fw::WebviewDescription page = window(
      app, kMainWindow, fw::FirstAddress::local(std::string(kStartPage)), places, start);
  if (auto built = build_window(app, kMainWindow, std::move(page), kMainWindowSize.width,
                                kMainWindowSize.height);
      !built) {
    return built;
  }
  prepare_page(app, kMainWindow, places);
  return app.show_window(kMainWindow);
}

void on_second_instance(fw::App& app, const std::vector<std::string>& /*arguments*/,
                        const std::string& /*working_folder*/) {
  if (!app.get_window(kMainWindow)) return;
  app.show_window(kMainWindow).ignore();
  app.unminimize_window(kMainWindow).ignore();
  app.focus_window(kMainWindow).ignore();
}

bool only_main_window(std::string_view label) { return label == kMainWindow; }

std::optional<std::string> origin_without_page_commands(const Places& places,
                                                        const fw::Gate& gate) {
  const auto page = sign_in_page(places).href();
  const auto verdict = gate.judge({"page_state", page_label(kMainWindow), kMainWindow, page});
  if (verdict == fw::Verdict::Admitted) return std::nullopt;
  return "kelvaro-desktop: the pages of " + places.origin.href() +
         " may not call the program's commands, so the unread badge, notifications, the title "
         "bar's colours and F11 stay off there; a development server gets them at "
         "http://localhost:PORT or http://NAME.localhost:PORT\n";
}

void on_run_event(fw::App& app, const fw::RunEvent& event) {
  const bool main_destroyed = event.kind == fw::RunEventKind::Window &&
                              event.window == kMainWindow &&
                              event.window_event.kind == fw::WindowEventKind::Destroyed;
  if (main_destroyed) app.exit_app(0);
}

}  // namespace kelvaro::shell
