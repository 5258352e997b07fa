// WHATWG URL: parsing, serialising, the API setters and application/x-www-form-urlencoded.
// https://url.spec.whatwg.org/
//
// A Url is always valid: it can only be made by parse(), and a setter that refuses its input
// leaves the URL as it was. Two URLs are equal exactly when their serialisations are equal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro::url {

enum class ExcludeFragment { No, Yes };

// Changed: the setter took the value, or the part of it the parser accepts (the host setter
//          keeps a valid host even when the port after it is refused); the URL may be the same.
// Refused: the value was not accepted, or the setter does not apply to this URL; the URL is
//          unchanged.
enum class SetResult { Changed, Refused };

// Name/value pairs of an application/x-www-form-urlencoded text, in order.
using FormPairs = std::vector<std::pair<std::string, std::string>>;

struct Record;

class Url {
 public:
  // The basic URL parser without state override. Input is read as UTF-8; invalid sequences
  // become U+FFFD. Returns none on failure.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  // The serialisation. O(1).
  const std::string& href() const { return href_; }
  std::string serialize(ExcludeFragment exclude) const;
  bool operator==(const Url& other) const { return href_ == other.href_; }

  // Components as the URL record holds them (serialised where the record holds a structure).
  std::string_view scheme() const;
  std::string_view username() const;
  std::string_view password() const;
  std::optional<std::string> host() const;      // none when the URL has no host; IPv6 keeps "[...]"
  std::optional<std::uint16_t> port() const;    // none when absent (a default port is absent)
  std::string path() const;                     // the URL path serialiser's output
  std::optional<std::string> query() const;     // without "?"
  std::optional<std::string> fragment() const;  // without "#"
  bool has_opaque_path() const { return opaque_path_; }

  // The URL API getters (https://url.spec.whatwg.org/#api).
  std::string protocol() const;       // "https:"
  std::string host_and_port() const;  // the "host" getter: "example.com:8080"
  std::string hostname() const;
  std::string port_text() const;  // "" when none
  std::string pathname() const;
  std::string search() const;  // "" or "?..." (empty query gives "")
  std::string hash() const;    // "" or "#..." (empty fragment gives "")

  // The URL API setters, with their state-override semantics.
  SetResult set_href(std::string_view value);
  SetResult set_protocol(std::string_view value);
  SetResult set_username(std::string_view value);
  SetResult set_password(std::string_view value);
  SetResult set_host(std::string_view value);
  SetResult set_hostname(std::string_view value);
  SetResult set_port(std::string_view value);
  SetResult set_pathname(std::string_view value);
  SetResult set_search(std::string_view value);
  SetResult set_hash(std::string_view value);

  // Direct query and fragment control: none removes the part, a value (without its leading
  // "?" or "#") is percent-encoded the way the parser encodes it.
  void set_query(std::optional<std::string_view> value);
  void set_fragment(std::optional<std::string_view> value);

  // Appends the pairs to the query in application/x-www-form-urlencoded form, joined to an
  // existing non-empty query with "&".
  void append_query_pairs(const FormPairs& pairs);

 private:
  Url() = default;
  static std::optional<Url> from_record(const Record& record);
  Record to_record() const;
  SetResult commit(const Record& record, bool accepted);
  std::string_view slice(std::uint32_t begin, std::uint32_t end) const;

  // The serialisation and where each component sits in it.
  std::string href_;
  std::uint32_t scheme_end_ = 0;    // the ":" after the scheme
  std::uint32_t username_end_ = 0;  // username is [scheme_end_ + 3, username_end_)
  std::uint32_t host_start_ = 0;    // host is [host_start_, host_end_)
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;      // path serialisation (after a "/." guard, if any)
  std::uint32_t query_start_ = 0;     // the "?" or path end when none
  std::uint32_t fragment_start_ = 0;  // the "#" or href end when none
  std::uint16_t port_ = 0;
  bool has_port_ = false;
  bool has_host_ = false;
  bool has_query_ = false;
  bool has_fragment_ = false;
  bool opaque_path_ = false;
};

// https://url.spec.whatwg.org/#concept-urlencoded-serializer (UTF-8)
std::string form_urlencode(const FormPairs& pairs);

// https://url.spec.whatwg.org/#concept-urlencoded-parser
FormPairs form_urldecode(std::string_view input);

}  // namespace kelvaro::url
