// A web view's top-level loads as the framework reports them: the committed document's address,
// the page-load hook's Started and Finished, the load-failed callbacks and the engine's error page.
#pragma once

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Connects the web view's load signals; called once, when the web view is made.
void follow_page_loads(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
