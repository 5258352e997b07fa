// Unicode lower-casing of UTF-8 text, kept next to the URL library because it shares its ICU.
#pragma once

#include <string>
#include <string_view>

namespace kelvaro::url {

// Full Unicode lower-casing without a language's special rules (İ gives "i̇", the Kelvin sign
// gives "k"). An ill-formed UTF-8 sequence becomes U+FFFD.
std::string unicode_lower_case(std::string_view utf8);

}  // namespace kelvaro::url
