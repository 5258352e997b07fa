// The words of the framework's own permission prompt, in Persian.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/webview.h"

namespace kelvaro::framework::gtk {

inline constexpr std::string_view kPermissionTitle = "اجازهٔ دسترسی";
inline constexpr std::string_view kPermissionAllow = "اجازه";
inline constexpr std::string_view kPermissionDeny = "نه";

// The site as the subject of a right-to-left sentence: a right-to-left mark, then the site
// isolated as left-to-right text (so an address keeps its order), or "this page" when there is
// no site.
std::string site_subject(std::string_view site);

// The question naming the site and what it asks for, or none for a kind the user is never
// asked about (notifications, which are always refused). The site is isolated as left-to-right
// text inside the right-to-left sentence, so an address keeps its order.
std::optional<std::string> permission_question(std::string_view site, PermissionKind kind);

}  // namespace kelvaro::framework::gtk
