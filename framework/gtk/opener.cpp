// The system opener: an address goes to the user's default application for its scheme (as the
// desktop's mimeapps.list chooses), launched without waiting on the loop.
#include <gtk/gtk.h>

#include "framework/facilities.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"

namespace kelvaro::framework::gtk {

namespace {

// Registered by the facility; its presence is what makes open_with_system work.
struct SystemOpenerReady {};

class SystemOpener final : public Plugin {
 public:
  std::string_view name() const override { return "system opener"; }
  Status setup(App& app) override {
    app.manage_state(SystemOpenerReady{});
    return {};
  }
};

struct Launch {
  std::string address;
  Outcome outcome;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  GError* raw = nullptr;
  const gboolean done = g_app_info_launch_default_for_uri_finish(result, &raw);
  GErrorPtr error(raw);
  Status outcome;
  if (!done) {
    outcome = make_error("cannot open " + launch->address + ": " +
                         (error ? error->message : "no application for it"));
  }
  // Nobody waits for the outcome: a failure is let go, and traced.
  if (!launch->outcome) return outcome.ignore("the system opener");
  launch->outcome(outcome);
}

}  // namespace

Status GtkApp::open_with_system(std::string_view text, Outcome outcome) {
  if (try_state<SystemOpenerReady>() == nullptr)
    return make_error("the system opener is not set up");
  std::string address(text);
  GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
  if (!scheme) return make_error("not an address with a scheme: " + address);
  loop_.dispatch([address = std::move(address), outcome = std::move(outcome)]() mutable {
    // The launch context carries the display and the start-up notice to the launched program.
    GObjectPtr<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default()) {
      context = GObjectPtr<GAppLaunchContext>(
          G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
    }
    auto* launch = new Launch{address, std::move(outcome)};
    g_app_info_launch_default_for_uri_async(launch->address.c_str(), context.get(), nullptr,
                                            launched, launch);
  });
  return {};
}

}  // namespace kelvaro::framework::gtk

namespace kelvaro::framework {

std::unique_ptr<Plugin> system_opener() { return std::make_unique<gtk::SystemOpener>(); }

}  // namespace kelvaro::framework
