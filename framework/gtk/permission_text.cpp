/*
 * Builds the Persian sentence of the permission prompt: site_subject makes the site the sentence's
 * subject, request_of gives the predicate for the kind, and permission_question joins the two with
 * one space.
 */
#include "framework/gtk/permission_text.h"

namespace kelvaro::framework::gtk {

namespace {

constexpr std::string_view kRightToLeftMark = "\u200F";
constexpr std::string_view kLeftToRightIsolate = "\u2066";
constexpr std::string_view kPopIsolate = "\u2069";
constexpr std::string_view kThisPage = "این صفحه";

// Every listed kind has its own predicate; Other, and any value the switch does not list, falls
// through to the general one after it.
std::optional<std::string_view> request_of(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::Camera:
      return "می‌خواهد به دوربین شما دسترسی داشته باشد.";
    case PermissionKind::Microphone:
      return "می‌خواهد به میکروفون شما دسترسی داشته باشد.";
    case PermissionKind::CameraAndMicrophone:
      return "می‌خواهد به دوربین و میکروفون شما دسترسی داشته باشد.";
    case PermissionKind::Geolocation:
      return "می‌خواهد به موقعیت مکانی شما دسترسی داشته باشد.";
    case PermissionKind::DisplayCapture:
      return "می‌خواهد تصویر صفحه‌نمایش شما را ببیند.";
    case PermissionKind::Notifications:
      return "می‌خواهد برای شما اعلان بفرستد.";
    case PermissionKind::Other: break;
  }
  return "می‌خواهد به امکانات بیشتری از دستگاه شما دسترسی داشته باشد.";
}

}  // namespace

std::string site_subject(std::string_view site) {
  // The sentence opens with a right-to-left mark, so it reads right to left even when the site,
  // written in Latin letters, comes first.
  std::string text(kRightToLeftMark);
  if (site.empty()) {
    text += kThisPage;
  } else {
    text += kLeftToRightIsolate;
    text += site;
    text += kPopIsolate;
  }
  return text;
}

std::optional<std::string> permission_question(std::string_view site, PermissionKind kind) {
  const auto request = request_of(kind);
  if (!request) return std::nullopt;
  std::string text = site_subject(site);
  text += ' ';
  text += *request;
  return text;
}

}  // namespace kelvaro::framework::gtk
