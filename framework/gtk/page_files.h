// Files for the page, given by the user's own act: files dropped on a page web view from another
// program, and the picture on the clipboard when the user pastes. The engine withholds both from
// pages (a page could otherwise write a file:// line into its own drag data and read that file),
// so the framework hands them over itself, from a script world of its own that the page can
// neither see nor call. A drag that starts inside the program is left to the engine.
#pragma once

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Called once for a page web view, when it is in its window.
void attach_page_files(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
