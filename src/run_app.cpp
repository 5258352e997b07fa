// The process's run from the environment to the event loop. Kept apart from the rest of the
// shell because it is the one piece that needs the real framework behind the builder.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/assets.h"
#include "config/context.h"
#include "framework/facilities.h"
#include "framework/single_instance.h"
#include "framework/window_state.h"
#include "src/commands.h"
#include "src/frame.h"
#include "src/framework_context.h"
#include "src/lib.h"
#include "src/signals.h"

namespace kelvaro::shell {

namespace {

// Every kind of window state, for the main window only.
fw::WindowStateSettings main_window_state() {
  fw::WindowStateSettings settings;
  settings.file_name = ".window-state.json";
  settings.kinds = fw::kAllWindowState;
  settings.filter = only_main_window;
  return settings;
}

std::optional<std::string_view> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

void run_app() {
  const Places places = choose_places(environment_value("KELVARO_ORIGIN"));
  fw::AppBuilder builder;
  // The four facilities, in the order they are set up.
  builder.add_plugin(fw::single_instance(on_second_instance));
  builder.add_plugin(fw::window_state(main_window_state()));
  builder.add_plugin(fw::system_opener());
  builder.add_plugin(fw::desktop_notifications());
  // The shared states, empty until windows report to them.
  builder.manage_state(Signals{});
  builder.manage_state(Frames{});
  builder.manage_state(places);
  // The setup hook, with its own copy of the places.
  builder.set_setup_hook([places](fw::App& app) { return setup(app, places); });
  // The dispatcher of the commands pages call. Calls arrive only once the loop runs, by
  // which time the application below exists; this frame lives as long as the process.
  fw::App* running = nullptr;
  builder.set_invoke_handler(
      [&running](fw::Invocation call) { return handle_command(*running, std::move(call)); });
  // The application context, built on a thread with a large stack; the framework takes its
  // identifier (which names the per-user folders), its local content and its grants.
  const config::Context context = config::build_context_on_context_thread(
      config::embedded_assets());
  builder.set_identifier(context.config.identifier);
  builder.set_product_name(context.config.product_name);
  if (const auto& icon = context.default_window_icon) {
    builder.set_window_icon({icon->png.begin(), icon->png.end()});
  }
  builder.set_local_content(local_content(context));
  auto grants = gate_grants(context.COMMAND_GRANTS);
  if (const auto line = origin_without_page_commands(places, fw::Gate(grants))) {
    std::fputs(line->c_str(), stderr);
  }
  builder.set_command_grants(std::move(grants));
  auto app = builder.build();
  if (!app) fw::stop("the app starts", app.error().message);
  running = app.value().get();
  // The event loop runs for the rest of the process and never returns.
  fw::run_event_loop(std::move(app).value(), on_run_event);
}

}  // namespace kelvaro::shell
