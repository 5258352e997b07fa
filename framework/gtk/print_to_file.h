// A test display has no printer and nobody to answer a print dialog: with the environment
// variable KELVARO_PRINT_TO_FILE naming a PDF file, a page's own print() writes that file
// instead of asking (the printer "Print to File", as the toolkit names it in an English locale).
#pragma once

#include <webkit2/webkit2.h>

namespace kelvaro::framework::gtk {

void print_to_file_when_asked(WebKitWebView* view);

}  // namespace kelvaro::framework::gtk
