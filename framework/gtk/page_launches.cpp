// Addresses that pages ask another program to open: at once for what the user chose, after a
// question for what the user's action cannot be tied to, never twice for one action, and never
// while a question is open over the window.
#include <optional>
#include <string>

#include "framework/gtk/gobject_ptr.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/launch_text.h"
#include "framework/gtk/questions.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kOpenQuestionKey = "kelvaro-open-question";
constexpr const char* kAddressKey = "kelvaro-open-address";

bool question_open(GtkWindow* window) {
  return g_object_get_data(G_OBJECT(window), kOpenQuestionKey) != nullptr;
}

// The name of the program that would open the address, or none when no program takes it.
std::optional<std::string> program_opening(const std::string& address) {
  GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
  if (!scheme) return std::nullopt;
  auto program = adopt(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!program) return std::nullopt;
  return program_for(scheme.get(), g_app_info_get_display_name(program.get()));
}

void forget_question(GtkWidget*, gpointer window) {
  g_object_set_data(G_OBJECT(window), kOpenQuestionKey, nullptr);
  g_object_unref(window);
}

void on_open_response(GtkDialog* dialog, gint response, gpointer app) {
  if (response == GTK_RESPONSE_ACCEPT) {
    const auto* address = static_cast<const char*>(
        g_object_get_data(G_OBJECT(dialog), kAddressKey));
    static_cast<GtkApp*>(app)->open_with_system(address).ignore("an address the user let open");
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The question over the window; the address opens only on its accepting button.
void ask_to_open(GtkApp& app, GtkWindow* window, const std::string& address,
                 const std::string& program) {
  const std::string question = open_question(program, address);
  GtkWidget* dialog = new_question(window, {kOpenTitle, question, kOpenRefuse, kOpenAllow});
  g_object_set_data(G_OBJECT(window), kOpenQuestionKey, dialog);
  g_signal_connect(dialog, "destroy", G_CALLBACK(forget_question), g_object_ref(window));
  g_object_set_data_full(G_OBJECT(dialog), kAddressKey, g_strdup(address.c_str()), g_free);
  g_signal_connect(dialog, "response", G_CALLBACK(on_open_response), &app);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

void GtkApp::open_for_page(std::string_view webview, const NavigationRequest& request,
                           Consent consent) {
  change([this, label = std::string(webview), request, consent]() -> Status {
    auto* host = find_webview(label);
    auto* window = host != nullptr ? find_window(host->window) : nullptr;
    if (window == nullptr || window->window == nullptr) {
      return make_error("no window shows web view " + label);
    }
    if (question_open(window->window)) return {};
    if (!spend_user_action(*host, request.action)) return {};
    if (consent == Consent::Given) return open_with_system(request.url);
    const auto program = program_opening(request.url);
    if (program) ask_to_open(*this, window->window, request.url, *program);
    return {};
  }).ignore("an address a page asked another program to open");
}

}  // namespace kelvaro::framework::gtk
