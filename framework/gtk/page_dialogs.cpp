/*
 * Answers a web view's script dialogs (alert, confirm, prompt and the leave-page question) and its
 * HTTP sign-in requests with GTK message dialogs. Each dialog is modal to the view's window and
 * laid out right to left. Each dialog carries one pending record under a single object-data key.
 * The response handler writes any answer into the engine's object and then destroys the dialog.
 * Freeing the record then closes the script dialog or refuses an unanswered sign-in. So an answer
 * set before destruction stands, and a dialog that goes any other way gives the page the
 * unanswered result. attach_page_dialogs connects both handlers to a view.
 */
#include "framework/gtk/page_dialogs.h"

#include <string>

#include "framework/gtk/gtk_app.h"
#include "framework/gtk/page_dialog_text.h"
#include "framework/gtk/questions.h"
#include "framework/gtk/webview_host.h"

namespace kelvaro::framework::gtk {

namespace {

// Both kinds of record share this key, and each dialog holds one record.
constexpr const char* kPendingKey = "kelvaro-page-dialog";

// A string_view carries no terminating NUL, so each label is copied into a std::string before it
// reaches a C call.
std::string text(std::string_view view) { return std::string(view); }

void add_button(GtkDialog* dialog, std::string_view label, GtkResponseType response) {
  gtk_dialog_add_button(dialog, text(label).c_str(), response);
}

// A question over the web view's window, modal to it alone, laid out right to left. Null when
// the web view is in no window.
GtkDialog* new_dialog(WebKitWebView* view, GtkMessageType type, std::string_view title,
                      const std::string& primary) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(toplevel)) return nullptr;
  // Made with no parent and no flags, because make_modal_to ties it to the toplevel. The text goes
  // through "%s", so a % in a site name is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), type, GTK_BUTTONS_NONE,
                                             "%s", primary.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text(title).c_str());
  make_modal_to(GTK_WINDOW(dialog), GTK_WINDOW(toplevel));
  return GTK_DIALOG(dialog);
}

// The dialog's answer goes to whatever the pending record holds once the dialog is destroyed.
template <class Pending>
void hold(GtkDialog* dialog, Pending* pending) {
  // The deleter frees the record when the dialog's data is freed, and that is what hands the
  // answer on.
  g_object_set_data_full(G_OBJECT(dialog), kPendingKey, pending,
                         [](gpointer data) { delete static_cast<Pending*>(data); });
}

template <class Pending>
Pending* pending_of(GtkDialog* dialog) {
  // Null when no record was held.
  return static_cast<Pending*>(g_object_get_data(G_OBJECT(dialog), kPendingKey));
}

// Direction is set before presenting. The handler gets no user data and finds its record through
// the dialog.
void show(GtkDialog* dialog, GCallback on_response) {
  set_right_to_left(GTK_WIDGET(dialog));
  g_signal_connect(dialog, "response", on_response, nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

// A null default becomes empty. Activating the entry triggers the default response, so Enter
// answers the dialog.
GtkEntry* add_entry(GtkDialog* dialog, const char* value) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), value != nullptr ? value : "");
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
  gtk_widget_show(entry);
  return GTK_ENTRY(entry);
}

// ---- alert, confirm, prompt, and the question before leaving ----

// The page's dialog, held until the user answers; the page gets its answer when this goes.
struct PendingScriptDialog {
  // Takes its own reference so the script dialog outlives the signal emission while the user
  // decides.
  explicit PendingScriptDialog(WebKitScriptDialog* asked)
      : dialog(webkit_script_dialog_ref(asked)) {}
  // Closing lets the page's call return with whatever answer was set before, or with none.
  ~PendingScriptDialog() {
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  }
  PendingScriptDialog(const PendingScriptDialog&) = delete;
  PendingScriptDialog& operator=(const PendingScriptDialog&) = delete;

  WebKitScriptDialog* dialog;
  GtkEntry* entry = nullptr;  // a prompt's
};

void on_script_response(GtkDialog* dialog, gint response, gpointer) {
  auto* pending = pending_of<PendingScriptDialog>(dialog);
  // Only OK sets an answer. Cancel, Escape or closing the window leaves the engine's unanswered
  // result, and the record is still freed by the destroy below.
  if (pending != nullptr && response == GTK_RESPONSE_OK) {
    switch (webkit_script_dialog_get_dialog_type(pending->dialog)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(pending->dialog, TRUE);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        webkit_script_dialog_prompt_set_text(pending->dialog, gtk_entry_get_text(pending->entry));
        break;
      // An alert has no answer to set.
      case WEBKIT_SCRIPT_DIALOG_ALERT: break;
    }
  }
  // Destroying the dialog frees the record, and the record's destructor closes the script dialog.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer data) {
  const auto& host = *static_cast<WebviewHost*>(data);
  const auto type = webkit_script_dialog_get_dialog_type(script);
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  // The leave question has a fixed title and wording. Every other type names the asking site.
  GtkDialog* dialog = leaving
                          ? new_dialog(view, GTK_MESSAGE_WARNING, kLeaveTitle, text(kLeaveQuestion))
                          : new_dialog(view,
                                       type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO
                                                                          : GTK_MESSAGE_QUESTION,
                                       kMessageTitle, said_by(site_of(host)));
  // Without a window to show it over, the page gets the answer of a dialog closed unanswered.
  if (dialog == nullptr) return TRUE;
  // Held at once, so every later path frees the record with the dialog.
  auto* pending = new PendingScriptDialog(script);
  hold(dialog, pending);
  // The page's own words say nothing of leaving that the browser should repeat.
  const char* message = leaving ? kLeaveWarning.data() : webkit_script_dialog_get_message(script);
  // An empty page message leaves only the primary text.
  if (message != nullptr && *message != '\0') {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message);
  }
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    // The entry is prefilled with the page's default text.
    pending->entry = add_entry(dialog, webkit_script_dialog_prompt_get_default_text(script));
  }
  if (leaving) {
    add_button(dialog, kStay, GTK_RESPONSE_CANCEL);
    add_button(dialog, kLeave, GTK_RESPONSE_OK);
    // Stay is the default when leaving, so Enter keeps the page. The other dialog types default to
    // OK.
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_CANCEL);
  } else {
    // An alert gets only the OK button.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) add_button(dialog, kCancel, GTK_RESPONSE_CANCEL);
    add_button(dialog, kOk, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  }
  show(dialog, G_CALLBACK(on_script_response));
  // TRUE tells the engine the dialog is handled, so it shows none of its own.
  return TRUE;
}

// ---- the HTTP sign-in ----

// The request, held until the user answers; refused when the dialog goes unanswered. The engine
// may withdraw it first (the load was stopped), and then the dialog goes.
struct PendingSignIn {
  // The connection is swapped, so on_withdrawn receives the dialog as its first argument.
  PendingSignIn(WebKitAuthenticationRequest* asked, GtkDialog* dialog)
      : request(retain(asked)),
        withdrawn(g_signal_connect_swapped(asked, "cancelled", G_CALLBACK(on_withdrawn), dialog)) {}
  // Disconnects before cancelling so this cancel cannot reach on_withdrawn for a dialog already
  // going. A request that was never answered is cancelled, which refuses the sign-in.
  ~PendingSignIn() {
    g_signal_handler_disconnect(request.get(), withdrawn);
    if (!answered) webkit_authentication_request_cancel(request.get());
  }
  PendingSignIn(const PendingSignIn&) = delete;
  PendingSignIn& operator=(const PendingSignIn&) = delete;

  static void on_withdrawn(GtkDialog* dialog) {
    // Marked as answered so the destructor does not cancel a request the engine has already
    // withdrawn.
    if (auto* pending = pending_of<PendingSignIn>(dialog)) pending->answered = true;
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  GObjectPtr<WebKitAuthenticationRequest> request;
  // The handler id of the cancelled connection, kept for the disconnect.
  gulong withdrawn;
  GtkEntry* user = nullptr;
  GtkEntry* password = nullptr;
  bool answered = false;
};

void on_sign_in_response(GtkDialog* dialog, gint response, gpointer) {
  auto* pending = pending_of<PendingSignIn>(dialog);
  // Only OK authenticates. Any other response leaves answered false, so the destructor cancels.
  if (pending != nullptr && response == GTK_RESPONSE_OK) {
    // Kept for this run's session only: the program remembers no password.
    WebKitCredential* credential = webkit_credential_new(gtk_entry_get_text(pending->user),
                                                         gtk_entry_get_text(pending->password),
                                                         WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(pending->request.get(), credential);
    webkit_credential_free(credential);
    // Keeps the destructor from cancelling a request that was just answered.
    pending->answered = true;
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The site that asks, named as the permission prompt names a site; a proxy by its host and port.
std::string site_asking(WebKitAuthenticationRequest* request) {
  // A proxy is named by host and port. For example, host h and port 3128 give "h:3128".
  if (webkit_authentication_request_is_for_proxy(request)) {
    return std::string(webkit_authentication_request_get_host(request)) + ":" +
           std::to_string(webkit_authentication_request_get_port(request));
  }
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  // The origin's string is owned here, and the origin itself is released right after.
  GCharPtr name(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  // A null string gives an empty site name.
  return name ? name.get() : "";
}

// The caption is left-aligned and the entry fills the row. The entry's accessible name is the
// label, so assistive tools name the field.
GtkEntry* add_field(GtkGrid* grid, int row, std::string_view label, const char* value) {
  GtkWidget* caption = gtk_label_new(text(label).c_str());
  gtk_label_set_xalign(GTK_LABEL(caption), 0.0f);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), value != nullptr ? value : "");
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_hexpand(entry, TRUE);
  atk_object_set_name(gtk_widget_get_accessible(entry), text(label).c_str());
  gtk_grid_attach(grid, caption, 0, row, 1, 1);
  gtk_grid_attach(grid, entry, 1, row, 1, 1);
  return GTK_ENTRY(entry);
}

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer) {
  // Certificate and trust requests are settled here without a dialog.
  switch (webkit_authentication_request_get_scheme(request)) {
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
      // The program has no certificates of its own to offer: the site goes on without one.
      webkit_authentication_request_authenticate(request, nullptr);
      return TRUE;
    case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_UNKNOWN:
      // A server the engine does not trust stays untrusted: there is no way past it.
      webkit_authentication_request_cancel(request);
      return TRUE;
    // Every remaining scheme falls through to the user-name and password dialog.
    default: break;
  }
  GtkDialog* dialog = new_dialog(
      view, GTK_MESSAGE_QUESTION, kSignInTitle,
      sign_in_question(site_asking(request), webkit_authentication_request_is_for_proxy(request)));
  if (dialog == nullptr) {
    // With no window to show a dialog over, the sign-in is refused.
    webkit_authentication_request_cancel(request);
    return TRUE;
  }
  // The record is held before the fields are built, so the request is cancelled if the dialog goes
  // early.
  auto* pending = new PendingSignIn(request, dialog);
  hold(dialog, pending);
  // A retry means the last credential was refused, so a note asks the user to type it again.
  if (webkit_authentication_request_is_retry(request)) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             text(kSignInAgain).c_str());
  }
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  // The proposed user name is copied into the entry inside add_field before the credential is
  // freed.
  WebKitCredential* proposed = webkit_authentication_request_get_proposed_credential(request);
  pending->user = add_field(
      GTK_GRID(grid), 0, kUserName,
      proposed != nullptr ? webkit_credential_get_username(proposed) : nullptr);
  if (proposed != nullptr) webkit_credential_free(proposed);
  pending->password = add_field(GTK_GRID(grid), 1, kPassword, nullptr);
  // Hides the typed characters and tells input methods this is a password.
  gtk_entry_set_visibility(pending->password, FALSE);
  gtk_entry_set_input_purpose(pending->password, GTK_INPUT_PURPOSE_PASSWORD);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(area), grid, FALSE, FALSE, 0);
  gtk_widget_show_all(grid);
  add_button(dialog, kCancel, GTK_RESPONSE_CANCEL);
  add_button(dialog, kSignIn, GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  // Focus goes to the password when a user name is already filled in, and to the user name
  // otherwise.
  gtk_widget_grab_focus(
      GTK_WIDGET(*gtk_entry_get_text(pending->user) != '\0' ? pending->password : pending->user));
  show(dialog, G_CALLBACK(on_sign_in_response));
  return TRUE;
}

}  // namespace

// The host's address is the handlers' data, so the host has to outlive the view's signal
// connections.
void attach_page_dialogs(WebviewHost& host) {
  g_signal_connect(host.view, "script-dialog", G_CALLBACK(on_script_dialog), &host);
  g_signal_connect(host.view, "authenticate", G_CALLBACK(on_authenticate), &host);
}

}  // namespace kelvaro::framework::gtk
