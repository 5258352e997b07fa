// Loading the WPT URL data files for the tests and the conformance driver.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvaro::url::testing {

// JSON text with lone UTF-16 surrogate escapes replaced by U+FFFD, the way a browser turns a
// JavaScript string into the USVString the URL API takes.
std::string replace_lone_surrogates(std::string_view json_text);

// Parses JSON text after replace_lone_surrogates.
nlohmann::json parse_json(std::string_view json_text);

// Reads <name> from the repository's copy of the data (tests/data/wpt-url/) and parses it.
nlohmann::json load_wpt(std::string_view name);

}  // namespace kelvaro::url::testing
