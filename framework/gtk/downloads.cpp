/*
 * Follows each download from the engine's download-started signal to its end. start keeps a
 * Running record, keyed by the engine object, and connects every signal with that record as its
 * data. Deciding the destination makes a temporary file in the download folder. Received data and
 * the finish refresh the launcher's progress, and a failure or a finish ends in a notice before
 * forget drops the record. A download the program stops itself is cancelled with its problem
 * stored first, so the failure handler can tell it from a user's cancel.
 */
#include "framework/gtk/downloads.h"

#include <libsoup/soup.h>
#include <unistd.h>

#include <cmath>
#include <utility>

#include "framework/gtk/download_files.h"
#include "framework/gtk/download_names.h"
#include "framework/gtk/download_notices.h"
#include "framework/gtk/gtk_app.h"
#include "framework/gtk/launcher_entry.h"

namespace kelvaro::framework::gtk {

// Owned by running_; its address is the data of every handler on its download, so it must outlive
// those handlers until they are disconnected.
struct Downloads::Running {
  Downloads* owner = nullptr;
  GObjectPtr<WebKitDownload> download;
  std::string name;  // the name it is saved under, once the engine has the response
  std::string folder;
  // The longest file name the folder allows, or 255 when the folder could not be made.
  std::size_t longest = 0;
  std::string temporary;                   // where the engine writes it; empty until chosen
  std::optional<DownloadProblem> problem;  // why the program itself stopped it
  // Set by on_failed, so that a later finished signal skips finish and never moves the file into
  // place.
  bool failed = false;
};

namespace {

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

std::string request_address(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  return request != nullptr ? text_or_empty(webkit_uri_request_get_uri(request)) : std::string();
}

std::optional<std::string> disposition_of(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = response != nullptr ? webkit_uri_response_get_http_headers(response)
                                                    : nullptr;
  const char* value = headers != nullptr
                          ? soup_message_headers_get_one(headers, "Content-Disposition")
                          : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string user_download_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return download_folder(xdg != nullptr ? std::optional<std::string_view>(xdg) : std::nullopt,
                         g_get_home_dir());
}

void remove_file(const std::string& path) {
  // An empty path means no temporary file exists; the result of unlink is not checked.
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace

// Only a page web view downloads. For any other kind, or for a type the engine can show, false
// leaves the decision to the engine.
bool download_what_cannot_be_shown(WebviewKind kind, WebKitResponsePolicyDecision* decision) {
  if (kind != WebviewKind::Page ||
      webkit_response_policy_decision_is_mime_type_supported(decision)) {
    return false;
  }
  webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  return true;
}

Downloads::Downloads(GtkApp& app) : app_(app) {}

Downloads::~Downloads() = default;

void Downloads::attach(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(&Downloads::on_started), this);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  static_cast<Downloads*>(self)->start(download);
}

void Downloads::start(WebKitDownload* download) {
  WebviewHost* host = app_.host_of_view(webkit_download_get_web_view(download));
  // A download from no known host, or from a title bar or a dialog, is cancelled at once and never
  // recorded.
  if (host == nullptr || host->description.kind != WebviewKind::Page) {
    webkit_download_cancel(download);
    return;
  }
  // A window opened for this download shows nothing else: it goes, the download stays. A web
  // view that never committed a document had this download as its first load.
  if (host->committed_url.empty()) {
    // The window is closed on a later turn of the loop, after start has returned; the result of
    // close_window is ignored.
    EventLoop::post([&app = app_, window = host->window] { app.close_window(window).ignore(); });
  }
  auto running = std::make_unique<Running>();
  running->owner = this;
  // The record keeps its own reference, so the engine object lives at least as long as the record.
  running->download = retain(download);
  Running* data = running.get();
  g_signal_connect(download, "decide-destination", G_CALLBACK(&Downloads::on_decide_destination),
                   data);
  g_signal_connect(download, "received-data", G_CALLBACK(&Downloads::on_received), data);
  g_signal_connect(download, "failed", G_CALLBACK(&Downloads::on_failed), data);
  g_signal_connect(download, "finished", G_CALLBACK(&Downloads::on_finished), data);
  // The record is stored under the engine object's address, which is the key that forget and
  // end_all look up.
  running_.emplace(download, std::move(running));
}

gboolean Downloads::on_decide_destination(WebKitDownload*, gchar* suggested, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  // TRUE marks the signal handled either way; when choosing fails, the download has already been
  // cancelled, so no progress is shown.
  if (!running.owner->choose_destination(running, text_or_empty(suggested))) return TRUE;
  running.owner->show_progress();
  return TRUE;
}

bool Downloads::choose_destination(Running& running, const std::string& suggested) {
  WebKitDownload* download = running.download.get();
  WebKitURIResponse* response = webkit_download_get_response(download);
  const std::string address = response != nullptr
                                  ? text_or_empty(webkit_uri_response_get_uri(response))
                                  : request_address(download);
  const FileResult folder = ensure_folder(user_download_folder());
  // longest and name are set before the folder is checked, so a failure notice still has a name
  // within a bounded length.
  running.longest = folder ? longest_file_name(folder.path) : 255;
  running.name = download_file_name(disposition_of(response), suggested, address, running.longest);
  if (!folder) {
    fail(running, problem_of_errno(folder.error));
    return false;
  }
  running.folder = folder.path;
  const FileResult temporary = create_temporary(running.folder, running.name, running.longest);
  if (!temporary) {
    fail(running, problem_of_errno(temporary.error));
    return false;
  }
  running.temporary = temporary.path;
  // The temporary file is the program's own, made empty to hold its name.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, running.temporary.c_str());
  return true;
}

void Downloads::on_received(WebKitDownload*, guint64, gpointer data) {
  static_cast<Running*>(data)->owner->show_progress();
}

// The problem is stored before the cancel, because on_failed reads it to tell this stop from a
// user's cancel.
void Downloads::fail(Running& running, DownloadProblem problem) {
  running.problem = problem;
  webkit_download_cancel(running.download.get());
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  running.failed = true;
  // Emptying temporary takes this download out of show_progress's count, and stops end_all and
  // finish from touching the removed file.
  remove_file(std::exchange(running.temporary, {}));
  std::optional<DownloadProblem> problem = running.problem;
  // A user's cancel, with no problem of the program's own, ends silently; any other engine error
  // is mapped to a problem.
  if (!problem &&
      !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    problem = problem_of_engine_error(error->domain, error->code);
  }
  if (!problem) return;
  // The name is still empty when the download failed before a destination was chosen, so it is
  // made from the request address alone, with 255 as the limit.
  if (running.name.empty())
    running.name = download_file_name(std::nullopt, "", request_address(download), 255);
  running.owner->notices().failed(running.name, download_failed_text(*problem));
}

void Downloads::on_finished(WebKitDownload* download, gpointer data) {
  auto& running = *static_cast<Running*>(data);
  Downloads& self = *running.owner;
  // finish runs only for a download that did not fail; either way the record goes and the progress
  // is recomputed without it.
  if (!running.failed) self.finish(running);
  self.forget(download);
  self.show_progress();
}

void Downloads::finish(Running& running) {
  // The file takes a name no file in the folder has; saved.path is the name it got, which can
  // differ from running.name.
  const FileResult saved = move_to_free_name(running.temporary, running.folder, running.name,
                                             running.longest);
  if (!saved) {
    remove_file(std::exchange(running.temporary, {}));
    notices().failed(running.name, download_failed_text(problem_of_errno(saved.error)));
    return;
  }
  // Cleared so that nothing later removes the file that is now in place.
  running.temporary.clear();
  notices().finished(saved.path);
}

// The record goes at once; the engine's object stays until this turn of the loop is over, since
// one of its own signals may be running.
void Downloads::forget(WebKitDownload* download) {
  const auto found = running_.find(download);
  if (found == running_.end()) return;
  std::unique_ptr<Running> running = std::move(found->second);
  running_.erase(found);
  // Every handler start connected used this record's address as data, so disconnecting by data
  // removes them all.
  g_signal_handlers_disconnect_by_data(download, running.get());
  // The posted empty task owns the record and frees it on a later turn, after the current signal
  // has returned.
  EventLoop::post([running = std::move(running)] {});
}

void Downloads::end_all() {
  // Handlers go first, so the cancel raises no failure handling and no notice; only the temporary
  // files are removed.
  for (auto& [download, running] : running_) {
    g_signal_handlers_disconnect_by_data(download, running.get());
    webkit_download_cancel(download);
    remove_file(running->temporary);
  }
  running_.clear();
}

// The mean progress of the downloads that have a destination, in whole percent, sent only when
// it changes.
void Downloads::show_progress() {
  double sum = 0;
  int counted = 0;
  for (const auto& [download, running] : running_) {
    // A download with no destination yet has no progress to count.
    if (running->temporary.empty()) continue;
    sum += webkit_download_get_estimated_progress(download);
    ++counted;
  }
  std::optional<int> percent;
  // Example: two downloads at 0.5 and 0.255 give floor(100 × 0.755 / 2) = floor(37.75) = 37. With
  // none counted, percent stays empty and the launcher's progress is cleared.
  if (counted > 0) percent = static_cast<int>(std::floor(100.0 * sum / counted));
  // The comparison covers both the empty state and the number, so clearing is also sent only once.
  if (percent == shown_percent_) return;
  shown_percent_ = percent;
  app_.launcher_entry().set_progress(percent ? std::optional<double>(*percent / 100.0)
                                             : std::nullopt);
}

DownloadNotices& Downloads::notices() {
  if (!notices_) notices_ = std::make_unique<DownloadNotices>(app_);
  return *notices_;
}

}  // namespace kelvaro::framework::gtk
