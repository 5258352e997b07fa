// Writing in the page web views: the engine's spell checker on for Persian and English with the
// system's dictionaries (its suggestions head the context menu of a misspelt word), and the
// engine's context-menu items labelled in Persian.
#pragma once

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Called once for each page web view. Its context menus carry Persian labels from now on; the
// first site's page to commit turns spell checking on for every web view. Loading the dictionaries
// holds the loop for a fraction of a second: at the start it would delay the first page's request,
// and once the page shows it would stall a click, key or drag already under way (a drag then never
// ends, keys overtake the click before them), so it is done between the page's commit and its
// first drawing. A language whose dictionary the system lacks is skipped by the engine.
void attach_writing(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
