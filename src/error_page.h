// The program's own page for a page that did not open: it says what happened in plain words,
// shows the address, and leads back or home. A platform page that cannot be reached goes to the
// offline page instead, which waits for the platform and returns by itself.
#pragma once

#include <optional>
#include <string_view>

#include "framework/webview.h"
#include "src/places.h"
#include "url/url.h"

namespace kelvaro::shell {

namespace fw = kelvaro::framework;

inline constexpr std::string_view kErrorPage = "error.html";

// The word the error page knows a failure by: certificate, redirects, refused, unreachable (a
// server that cannot be reached) or other.
std::string_view failure_word(fw::OfflineClass kind);

// The local error page with its query made of "to" (the failed address) and "why".
Url error_address(const Url& local_error, std::string_view failed_address, fw::OfflineClass kind);

// Where a failed load goes instead of the engine's bare error text: the offline page for a
// platform page that cannot be reached, else the error page. None for a local page, whose
// failure no page of ours could explain.
std::optional<Url> failed_load_redirect(const Places& places, const Url& local_start,
                                        const Url& local_error, std::string_view failed_address,
                                        fw::OfflineClass kind);

}  // namespace kelvaro::shell
