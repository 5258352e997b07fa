/*
 * Sends a page's print request straight to the PDF file named by KELVARO_PRINT_TO_FILE, without
 * showing the print dialog.
 */
#include "framework/gtk/print_to_file.h"

#include "framework/gtk/gobject_ptr.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr const char* kPrintToFile = "KELVARO_PRINT_TO_FILE";

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer) {
  const char* path = g_getenv(kPrintToFile);
  if (path == nullptr || path[0] == '\0') return FALSE;  // the engine's print dialog
  GCharPtr uri(g_filename_to_uri(path, nullptr, nullptr));
  // g_filename_to_uri fails on a relative path; returning FALSE lets the print dialog run instead.
  if (!uri) return FALSE;
  auto settings = adopt(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), "Print to File");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  webkit_print_operation_set_print_settings(operation, settings.get());
  webkit_print_operation_print(operation);
  return TRUE;
}

}  // namespace

void print_to_file_when_asked(WebKitWebView* view) {
  // The variable is read here and again at each print; if it is unset now, the handler is never
  // connected.
  if (g_getenv(kPrintToFile) == nullptr) return;
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
}

}  // namespace kelvaro::framework::gtk
