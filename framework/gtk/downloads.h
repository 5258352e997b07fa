// Downloads of the page web views. Each goes to the user's download folder under a name that no
// file there has: it is written to a hidden temporary file beside it and takes its name only
// when complete, so a failed or cancelled download leaves nothing. It goes on when its window
// closes and is cancelled, its file removed, when the program ends. While downloads run, the
// launcher entry shows their progress; each ends with a desktop notice.
// Title bars and dialogs download nothing.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/gtk/download_texts.h"
#include "framework/gtk/gobject_ptr.h"
#include "framework/webview.h"

namespace kelvaro::framework::gtk {

class GtkApp;
class DownloadNotices;

// The policy for a response a page web view received: one the engine cannot show is downloaded,
// as a browser does. Answers whether it decided; otherwise the engine's own rule stands.
bool download_what_cannot_be_shown(WebviewKind kind, WebKitResponsePolicyDecision* decision);

class Downloads {
 public:
  explicit Downloads(GtkApp& app);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Takes over every download the engine's context starts.
  void attach(WebKitWebContext* context);
  // The program ends: every running download is cancelled and its file removed, untold.
  void end_all();

  struct Running;

 private:
  static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested,
                                        gpointer running);
  static void on_received(WebKitDownload* download, guint64 length, gpointer running);
  static void on_failed(WebKitDownload* download, GError* error, gpointer running);
  static void on_finished(WebKitDownload* download, gpointer running);

  void start(WebKitDownload* download);
  bool choose_destination(Running& running, const std::string& suggested);
  void fail(Running& running, DownloadProblem problem);
  void finish(Running& running);
  void forget(WebKitDownload* download);
  void show_progress();
  DownloadNotices& notices();

  GtkApp& app_;
  std::map<WebKitDownload*, std::unique_ptr<Running>> running_;
  std::optional<int> shown_percent_;
  std::unique_ptr<DownloadNotices> notices_;
};

}  // namespace kelvaro::framework::gtk
