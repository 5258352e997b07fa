// The dialogs a page asks the engine for, shown by the framework in Persian and right to left:
// alert, confirm, prompt, the question before leaving a page, and the HTTP sign-in. Each is
// modal to its own window only, names the site as the permission prompt does, and answers the
// page when the user does; a dialog closed by other means refuses (the page's default answer).
// The sign-in keeps the credentials for this run only and offers to remember nothing.
#pragma once

#include <gtk/gtk.h>

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Called once when the web view exists.
void attach_page_dialogs(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
