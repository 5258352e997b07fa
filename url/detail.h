// Internals of the URL library: the URL record the parser works on, the parser's states,
// percent-encoding and host parsing. Not for use outside url/.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvaro::url {

// https://url.spec.whatwg.org/#concept-url
// The path is kept serialised: each segment preceded by "/", or the opaque path's text.
// The host is kept serialised too (an IPv6 address with its brackets, "" for the empty host).
struct Record {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  bool cannot_have_credentials_or_port() const {
    return !host || host->empty() || scheme == "file";
  }
};

namespace detail {

// https://url.spec.whatwg.org/#url-parsing (the states a state override may name)
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

enum class Outcome { Success, Failure };

// The basic URL parser without state override.
std::optional<Record> parse_record(std::string_view input, const Record* base);

// The basic URL parser with a URL and a state override: changes `url` in place, as far as the
// input allows. Failure means the input was refused (parts before the refusal may have changed).
Outcome parse_with_override(std::string_view input, Record& url, State state_override);

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// https://url.spec.whatwg.org/#percent-encoded-bytes
enum class EncodeSet : std::uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};
// One byte per code unit, one bit per set (bit number = the EncodeSet's value).
extern const std::array<std::uint8_t, 256> encode_table;
inline bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (encode_table[byte] >> static_cast<unsigned>(set) & 1U) != 0;
}

// Appends `input` (UTF-8) to `out`, percent-encoding every byte in `set`.
// With SpaceAsPlus, a space is written as "+" (application/x-www-form-urlencoded).
enum class SpaceAsPlus { No, Yes };
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           SpaceAsPlus space_as_plus = SpaceAsPlus::No);

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input);

// https://encoding.spec.whatwg.org/#utf-8-decode: the bytes as valid UTF-8, each maximal
// invalid subsequence replaced by U+FFFD. Returns none when the input is already valid.
std::optional<std::string> repair_utf8(std::string_view input);

// https://url.spec.whatwg.org/#concept-host-parser, returning the serialised host.
enum class HostKind { Special, Opaque };
std::optional<std::string> parse_host(std::string_view input, HostKind kind);

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input);

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace detail
}  // namespace kelvaro::url
