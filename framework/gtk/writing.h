// Writing in the page web views: the engine's spell checker on for Persian and English with the
// system's dictionaries (its suggestions head the context menu of a misspelt word), and the
// engine's context-menu items labelled in Persian.
#pragma once

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Called once for each page web view. Its context menus carry Persian labels from now on; the
// first page of a site it finishes turns spell checking on for every web view. Loading the
// dictionaries holds the loop for a fraction of a second, so it waits until then, and until the
// loop has nothing more urgent (drawing that page among it): the start is never held up by it.
// A language whose dictionary the system lacks is skipped by the engine.
void attach_writing(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
