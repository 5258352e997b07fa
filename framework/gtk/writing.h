// Writing in the page web views: the engine's spell checker on for Persian and English with the
// system's dictionaries (its suggestions head the context menu of a misspelt word), and the
// engine's context-menu items labelled in Persian.
#pragma once

namespace kelvaro::framework::gtk {

struct WebviewHost;

// Called once for each page web view. Its context menus carry Persian labels from now on; the
// first one turns spell checking on for every web view. Loading the dictionaries holds the loop
// for a fraction of a second, so it is done at the start, while the first web processes start
// and before the user can act: later, it would stall a click, key or drag already under way (a
// drag then never ends, keys overtake the click before them). A language whose dictionary the
// system lacks is skipped by the engine.
void attach_writing(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
