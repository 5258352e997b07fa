// What the user is told about a download, in Persian, and why one failed.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string_view>

namespace kelvaro::framework::gtk {

// The kinds of failure a user can act on differently.
enum class DownloadProblem : std::uint8_t { Network, NoSpace, NotWritable, Other };

// A failure of the file system (an errno) as the user's problem.
DownloadProblem problem_of_errno(int error);
// A failure the engine reported for a download (its GError's domain and code).
DownloadProblem problem_of_engine_error(GQuark domain, int code);

// The body of the notice of a complete download (its summary is the file's name).
inline constexpr std::string_view kDownloadDone = "دانلود تمام شد.";
// The one line that says a download failed, and why.
std::string_view download_failed_text(DownloadProblem problem);

// The actions of the notice of a complete download: their keys and their labels.
inline constexpr std::string_view kOpenAction = "open";
inline constexpr std::string_view kOpenLabel = "باز کردن";
inline constexpr std::string_view kShowAction = "show-in-folder";
inline constexpr std::string_view kShowLabel = "نمایش در پوشه";

}  // namespace kelvaro::framework::gtk
