// The words of the dialogs the framework shows for pages (alert, confirm, prompt, the leave-page
// question and the HTTP sign-in), in Persian.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro::framework::gtk {

inline constexpr std::string_view kMessageTitle = "پیام صفحه";
inline constexpr std::string_view kOk = "تأیید";
inline constexpr std::string_view kCancel = "انصراف";

inline constexpr std::string_view kLeaveTitle = "ترک صفحه";
inline constexpr std::string_view kLeaveQuestion =
    "از این صفحه بیرون می‌روید؟";
inline constexpr std::string_view kLeaveWarning =
    "تغییرهایی که داده‌اید ممکن است ذخیره نشوند.";
inline constexpr std::string_view kLeave = "بیرون رفتن";
inline constexpr std::string_view kStay = "ماندن";

inline constexpr std::string_view kSignInTitle = "ورود به سایت";
inline constexpr std::string_view kUserName = "نام کاربری";
inline constexpr std::string_view kPassword = "گذرواژه";
inline constexpr std::string_view kSignIn = "ورود";
inline constexpr std::string_view kSignInAgain = "نام کاربری یا گذرواژه درست نبود؛ دوباره بنویسید.";

// "<site> says:", the site named as the permission prompt names it.
std::string said_by(std::string_view site);

// "<site> asks for a user name and password.", or the same of a proxy.
std::string sign_in_question(std::string_view site, bool proxy);

}  // namespace kelvaro::framework::gtk
