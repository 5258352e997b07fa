/*
 * Maps a failure from the file system (an errno) or from the engine (a GError domain and code)
 * onto one of four problem kinds, and maps each kind onto the one line that a failure notice
 * shows. Either mapping's result can go straight into download_failed_text.
 */
#include "framework/gtk/download_texts.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cerrno>

namespace kelvaro::framework::gtk {

DownloadProblem problem_of_errno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DownloadProblem::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    // ENOENT and ENOTDIR also count as not writable: the folder, or a part of its path, is
    // missing.
    case ENOENT: return DownloadProblem::NotWritable;
    default: return DownloadProblem::Other;
  }
}

DownloadProblem problem_of_engine_error(GQuark domain, int code) {
  if (domain == WEBKIT_DOWNLOAD_ERROR) {
    switch (code) {
      case WEBKIT_DOWNLOAD_ERROR_NETWORK: return DownloadProblem::Network;
      case WEBKIT_DOWNLOAD_ERROR_DESTINATION: return DownloadProblem::NotWritable;
      default: return DownloadProblem::Other;
    }
  }
  if (domain == G_IO_ERROR) {
    switch (code) {
      case G_IO_ERROR_NO_SPACE: return DownloadProblem::NoSpace;
      case G_IO_ERROR_PERMISSION_DENIED:
      case G_IO_ERROR_READ_ONLY: return DownloadProblem::NotWritable;
      // Any other error of the I/O domain counts as a network problem, while an error from an
      // unknown domain falls to Other.
      default: return DownloadProblem::Network;
    }
  }
  return DownloadProblem::Other;
}

std::string_view download_failed_text(DownloadProblem problem) {
  switch (problem) {
    case DownloadProblem::Network: return "دانلود نشد؛ اتصال در میانهٔ کار قطع شد.";
    case DownloadProblem::NoSpace: return "دانلود نشد؛ جای خالی دیسک کافی نیست.";
    case DownloadProblem::NotWritable:
      return "دانلود نشد؛ برنامه نمی‌تواند در پوشهٔ دانلودها فایل بنویسد.";
    // Other breaks out of the switch, so it shares the fallback line below with any value outside
    // the enum.
    case DownloadProblem::Other: break;
  }
  return "دانلود نشد؛ فایل ذخیره نشد.";
}

}  // namespace kelvaro::framework::gtk
