#include "framework/gtk/permission_prompt.h"

#include <optional>
#include <string>

#include "framework/gtk/gtk_app.h"
#include "framework/gtk/notifications.h"
#include "framework/gtk/page_dialogs.h"
#include "framework/gtk/permission_text.h"
#include "framework/gtk/questions.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kPendingKey = "kelvaro-permission";

// The request, held until the user answers; refused when the prompt goes without an answer.
// A deliberate answer is handed to `chosen` (when given), so it can be remembered.
class PendingPermission {
 public:
  using Chosen = std::function<void(PermissionAnswer)>;
  PendingPermission(WebKitPermissionRequest* request, Chosen chosen)
      : request_(retain(request)), chosen_(std::move(chosen)) {}
  ~PendingPermission() { answer(PermissionAnswer::Deny); }
  PendingPermission(const PendingPermission&) = delete;
  PendingPermission& operator=(const PendingPermission&) = delete;

  void choose(PermissionAnswer choice) {
    if (request_ && chosen_) chosen_(choice);
    answer(choice);
  }

  void answer(PermissionAnswer choice) {
    if (!request_) return;
    if (choice == PermissionAnswer::Allow) {
      webkit_permission_request_allow(request_.get());
    } else {
      webkit_permission_request_deny(request_.get());
    }
    request_.reset();
  }

 private:
  GObjectPtr<WebKitPermissionRequest> request_;
  Chosen chosen_;
};

void delete_pending(gpointer data) { delete static_cast<PendingPermission*>(data); }

void on_prompt_response(GtkDialog* dialog, gint response, gpointer) {
  auto* pending = static_cast<PendingPermission*>(g_object_get_data(G_OBJECT(dialog), kPendingKey));
  // Allow and the refusing button are choices; a prompt closed or escaped only refuses this once.
  if (pending != nullptr && response == GTK_RESPONSE_ACCEPT) {
    pending->choose(PermissionAnswer::Allow);
  } else if (pending != nullptr && response == GTK_RESPONSE_REJECT) {
    pending->choose(PermissionAnswer::Deny);
  } else if (pending != nullptr) {
    pending->answer(PermissionAnswer::Deny);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void ask_permission(WebviewHost& host, WebKitPermissionRequest* request, PermissionKind kind) {
  const std::string site = site_of(host);
  PendingPermission::Chosen remember;
  if (kind == PermissionKind::Notifications) {
    // The user answers about a site's notifications once a run.
    if (auto choice = notification_choice(host.view, site)) {
      PendingPermission(request, nullptr).answer(*choice);
      return;
    }
    remember = [view = host.view, site](PermissionAnswer choice) {
      remember_notification_choice(view, site, choice);
    };
  }
  const auto question = permission_question(site, kind);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(host.view));
  if (!question || !GTK_IS_WINDOW(toplevel)) {
    webkit_permission_request_deny(request);
    return;
  }
  GtkWidget* dialog = new_question(
      GTK_WINDOW(toplevel), {kPermissionTitle, *question, kPermissionDeny, kPermissionAllow});
  // Destroying the dialog without an answer (its window closed) refuses the request.
  g_object_set_data_full(G_OBJECT(dialog), kPendingKey,
                         new PendingPermission(request, std::move(remember)), delete_pending);
  g_signal_connect(dialog, "response", G_CALLBACK(on_prompt_response), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kelvaro::framework::gtk
