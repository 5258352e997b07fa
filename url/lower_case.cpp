/*
 * Lower-cases UTF-8 text through ICU by decoding it to a UnicodeString, lower-casing that with
 * root-locale rules, then encoding the result back to UTF-8.
 */
#include "url/lower_case.h"

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace kelvaro::url {

std::string unicode_lower_case(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace kelvaro::url
