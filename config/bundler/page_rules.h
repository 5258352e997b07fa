// The rules a local page must keep to be bundled: one inline style element, which gets the
// style-nonce placeholder, one inline script element without attributes, and no style
// attribute or inline event handler anywhere. Under the pages' policy anything else would be
// refused by the browser, so the build refuses it first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace kelvaro::bundler {

// The page as the bundle stores it, with the text of its one inline script.
struct StoredPage {
  std::string text;
  std::string script_text;  // exactly what lies between the script tags
};

struct PageFault {
  std::size_t line;  // 1-based line of the offending tag
  std::string reason;
};

std::variant<StoredPage, PageFault> store_page(std::string_view html);

}  // namespace kelvaro::bundler
