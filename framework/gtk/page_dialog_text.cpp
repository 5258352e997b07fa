#include "framework/gtk/page_dialog_text.h"

#include "framework/gtk/permission_text.h"

namespace kelvaro::framework::gtk {

std::string said_by(std::string_view site) { return site_subject(site) + " می‌گوید:"; }

std::string sign_in_question(std::string_view site, bool proxy) {
  std::string text = site_subject(site);
  // After the subject's leading right-to-left mark: "the proxy <site>".
  if (proxy) text.insert(std::string_view("\u200F").size(), "پراکسی ");
  return text + " نام کاربری و گذرواژه می‌خواهد.";
}

}  // namespace kelvaro::framework::gtk
