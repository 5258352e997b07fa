// The Url class: a serialisation with component offsets, its getters and the API setters.
#include "url/url.h"

#include <limits>

#include "url/detail.h"

namespace kelvaro::url {

using detail::Outcome;
using detail::State;

namespace {

std::string repaired(std::string_view input) {
  if (auto fixed = detail::repair_utf8(input)) return std::move(*fixed);
  return std::string(input);
}

}  // namespace

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  std::optional<Record> base_record;
  if (base != nullptr) base_record = base->to_record();
  auto record = detail::parse_record(input, base_record ? &*base_record : nullptr);
  if (!record) return std::nullopt;
  return from_record(*record);
}

// https://url.spec.whatwg.org/#concept-url-serializer, remembering where each part lands.
std::optional<Url> Url::from_record(const Record& record) {
  Url url;
  std::string& out = url.href_;
  std::size_t size = record.scheme.size() + record.username.size() + record.password.size() +
                     record.path.size() + 16;
  if (record.host) size += record.host->size();
  if (record.query) size += record.query->size();
  if (record.fragment) size += record.fragment->size();
  if (size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  out.reserve(size);
  const auto here = [&out] { return static_cast<std::uint32_t>(out.size()); };

  // 1. The scheme and ":".
  out += record.scheme;
  url.scheme_end_ = here();
  out += ':';
  // 2. "//", the credentials, the host and the port.
  if (record.host) {
    out += "//";
    url.has_host_ = true;
    if (record.includes_credentials()) {
      out += record.username;
      url.username_end_ = here();
      if (!record.password.empty()) {
        out += ':';
        out += record.password;
      }
      out += '@';
    } else {
      url.username_end_ = here();
    }
    url.host_start_ = here();
    out += *record.host;
    url.host_end_ = here();
    if (record.port) {
      out += ':';
      out += std::to_string(*record.port);
      url.port_ = *record.port;
      url.has_port_ = true;
    }
  } else {
    url.username_end_ = url.host_start_ = url.host_end_ = here();
  }
  // 3. Without a host, a path starting with an empty segment gets "/." so that it does not
  //    read as an authority.
  if (!record.host && !record.opaque_path && record.path.size() > 1 && record.path[0] == '/' &&
      record.path[1] == '/') {
    out += "/.";
  }
  // 4. The path.
  url.path_start_ = here();
  out += record.path;
  url.opaque_path_ = record.opaque_path;
  // 5. The query.
  url.query_start_ = here();
  if (record.query) {
    out += '?';
    out += *record.query;
    url.has_query_ = true;
  }
  // 6. The fragment.
  url.fragment_start_ = here();
  if (record.fragment) {
    out += '#';
    out += *record.fragment;
    url.has_fragment_ = true;
  }
  return url;
}

Record Url::to_record() const {
  Record record;
  record.scheme = scheme();
  record.username = username();
  record.password = password();
  record.host = host();
  record.port = port();
  record.path = path();
  record.opaque_path = opaque_path_;
  record.query = query();
  record.fragment = fragment();
  return record;
}

std::string_view Url::slice(std::uint32_t begin, std::uint32_t end) const {
  return std::string_view(href_).substr(begin, end - begin);
}

std::string Url::serialize(ExcludeFragment exclude) const {
  if (exclude == ExcludeFragment::Yes) return href_.substr(0, fragment_start_);
  return href_;
}

std::string_view Url::scheme() const { return slice(0, scheme_end_); }

std::string_view Url::username() const {
  if (!has_host_) return {};
  return slice(scheme_end_ + 3, username_end_);
}

std::string_view Url::password() const {
  if (!has_host_ || username_end_ >= host_start_ || href_[username_end_] != ':') return {};
  return slice(username_end_ + 1, host_start_ - 1);
}

std::optional<std::string> Url::host() const {
  if (!has_host_) return std::nullopt;
  return std::string(slice(host_start_, host_end_));
}

std::optional<std::uint16_t> Url::port() const {
  if (!has_port_) return std::nullopt;
  return port_;
}

std::string Url::path() const { return std::string(slice(path_start_, query_start_)); }

std::optional<std::string> Url::query() const {
  if (!has_query_) return std::nullopt;
  return std::string(slice(query_start_ + 1, fragment_start_));
}

std::optional<std::string> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return href_.substr(fragment_start_ + 1);
}

// https://url.spec.whatwg.org/#dom-url-protocol
std::string Url::protocol() const { return std::string(slice(0, scheme_end_ + 1)); }

// https://url.spec.whatwg.org/#dom-url-host
std::string Url::host_and_port() const {
  // With a host there is no "/." guard, so the port (if any) runs up to the path.
  if (!has_host_) return {};
  return std::string(slice(host_start_, path_start_));
}

// https://url.spec.whatwg.org/#dom-url-hostname
std::string Url::hostname() const { return host().value_or(std::string()); }

// https://url.spec.whatwg.org/#dom-url-port
std::string Url::port_text() const { return has_port_ ? std::to_string(port_) : std::string(); }

// https://url.spec.whatwg.org/#dom-url-pathname
std::string Url::pathname() const { return path(); }

// https://url.spec.whatwg.org/#dom-url-search
std::string Url::search() const {
  if (!has_query_ || fragment_start_ == query_start_ + 1) return {};
  return std::string(slice(query_start_, fragment_start_));
}

// https://url.spec.whatwg.org/#dom-url-hash
std::string Url::hash() const {
  if (!has_fragment_ || href_.size() == fragment_start_ + 1) return {};
  return href_.substr(fragment_start_);
}

// A setter's result becomes the URL; it counts as refused when the parser refused the value
// and nothing changed.
SetResult Url::commit(const Record& record, bool accepted) {
  auto url = from_record(record);
  if (!url) return SetResult::Refused;
  const bool changed = url->href_ != href_;
  *this = std::move(*url);
  return accepted || changed ? SetResult::Changed : SetResult::Refused;
}

// https://url.spec.whatwg.org/#dom-url-href
SetResult Url::set_href(std::string_view value) {
  auto parsed = parse(value);
  if (!parsed) return SetResult::Refused;
  *this = std::move(*parsed);
  return SetResult::Changed;
}

// https://url.spec.whatwg.org/#dom-url-protocol
SetResult Url::set_protocol(std::string_view value) {
  Record record = to_record();
  std::string input(value);
  input += ':';
  const Outcome outcome = detail::parse_with_override(input, record, State::SchemeStart);
  return commit(record, outcome == Outcome::Success);
}

// https://url.spec.whatwg.org/#dom-url-username
SetResult Url::set_username(std::string_view value) {
  Record record = to_record();
  // 1. Not for a URL without a host, with the empty host, or of scheme "file".
  if (record.cannot_have_credentials_or_port()) return SetResult::Refused;
  // 2. https://url.spec.whatwg.org/#set-the-username
  record.username.clear();
  detail::percent_encode_append(record.username, repaired(value), detail::EncodeSet::Userinfo);
  return commit(record, true);
}

// https://url.spec.whatwg.org/#dom-url-password
SetResult Url::set_password(std::string_view value) {
  Record record = to_record();
  if (record.cannot_have_credentials_or_port()) return SetResult::Refused;
  record.password.clear();
  detail::percent_encode_append(record.password, repaired(value), detail::EncodeSet::Userinfo);
  return commit(record, true);
}

// https://url.spec.whatwg.org/#dom-url-host
SetResult Url::set_host(std::string_view value) {
  Record record = to_record();
  // 1. Not for a URL with an opaque path.
  if (record.opaque_path) return SetResult::Refused;
  // 2. The host state, overriding.
  const Outcome outcome = detail::parse_with_override(value, record, State::Host);
  return commit(record, outcome == Outcome::Success);
}

// https://url.spec.whatwg.org/#dom-url-hostname
SetResult Url::set_hostname(std::string_view value) {
  Record record = to_record();
  if (record.opaque_path) return SetResult::Refused;
  const Outcome outcome = detail::parse_with_override(value, record, State::Hostname);
  return commit(record, outcome == Outcome::Success);
}

// https://url.spec.whatwg.org/#dom-url-port
SetResult Url::set_port(std::string_view value) {
  Record record = to_record();
  // 1. Not for a URL that cannot have a port.
  if (record.cannot_have_credentials_or_port()) return SetResult::Refused;
  // 2. The empty string removes the port.
  if (value.empty()) {
    record.port.reset();
    return commit(record, true);
  }
  // 3. The port state, overriding.
  const Outcome outcome = detail::parse_with_override(value, record, State::Port);
  return commit(record, outcome == Outcome::Success);
}

// https://url.spec.whatwg.org/#dom-url-pathname
SetResult Url::set_pathname(std::string_view value) {
  Record record = to_record();
  // 1. Not for a URL with an opaque path.
  if (record.opaque_path) return SetResult::Refused;
  // 2-3. Empty the path, then the path start state, overriding.
  record.path.clear();
  const Outcome outcome = detail::parse_with_override(value, record, State::PathStart);
  return commit(record, outcome == Outcome::Success);
}

// https://url.spec.whatwg.org/#dom-url-search
SetResult Url::set_search(std::string_view value) {
  // 2. The empty string removes the query.
  if (value.empty()) {
    set_query(std::nullopt);
    return SetResult::Changed;
  }
  // 3. One leading "?" is dropped.
  if (value.front() == '?') value.remove_prefix(1);
  set_query(value);
  return SetResult::Changed;
}

// https://url.spec.whatwg.org/#dom-url-hash
SetResult Url::set_hash(std::string_view value) {
  if (value.empty()) {
    set_fragment(std::nullopt);
    return SetResult::Changed;
  }
  if (value.front() == '#') value.remove_prefix(1);
  set_fragment(value);
  return SetResult::Changed;
}

void Url::set_query(std::optional<std::string_view> value) {
  Record record = to_record();
  if (!value) {
    record.query.reset();
  } else {
    // The query state, overriding, on an empty query.
    record.query = std::string();
    detail::parse_with_override(*value, record, State::Query);
  }
  commit(record, true);
}

void Url::set_fragment(std::optional<std::string_view> value) {
  Record record = to_record();
  if (!value) {
    record.fragment.reset();
  } else {
    record.fragment = std::string();
    detail::parse_with_override(*value, record, State::Fragment);
  }
  commit(record, true);
}

void Url::append_query_pairs(const FormPairs& pairs) {
  if (pairs.empty()) return;
  Record record = to_record();
  const std::string encoded = form_urlencode(pairs);
  // The form serialiser's output needs no further encoding in a query.
  if (record.query && !record.query->empty()) {
    *record.query += '&';
    *record.query += encoded;
  } else {
    record.query = encoded;
  }
  commit(record, true);
}

// https://url.spec.whatwg.org/#concept-urlencoded-serializer
std::string form_urlencode(const FormPairs& pairs) {
  std::string output;
  for (const auto& [name, value] : pairs) {
    // 1-2. Name and value encoded with the application/x-www-form-urlencoded set, spaces
    //      as "+".
    // 3-5. Joined as name=value, pairs separated by "&".
    if (!output.empty()) output += '&';
    detail::percent_encode_append(output, repaired(name), detail::EncodeSet::FormUrlencoded,
                                  detail::SpaceAsPlus::Yes);
    output += '=';
    detail::percent_encode_append(output, repaired(value), detail::EncodeSet::FormUrlencoded,
                                  detail::SpaceAsPlus::Yes);
  }
  return output;
}

// https://url.spec.whatwg.org/#concept-urlencoded-parser
FormPairs form_urldecode(std::string_view input) {
  FormPairs output;
  const auto decode = [](std::string_view bytes) {
    // 3.3-3.4. "+" is a space, then percent-decode and read as UTF-8.
    std::string text(bytes);
    for (char& c : text) {
      if (c == '+') c = ' ';
    }
    return repaired(detail::percent_decode(text));
  };
  // 1. Split on "&".
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t amp = input.find('&', start);
    const std::size_t end = amp == std::string_view::npos ? input.size() : amp;
    const std::string_view sequence = input.substr(start, end - start);
    // 3.1. Empty sequences are skipped.
    if (!sequence.empty()) {
      // 3.2. Name before the first "=", value after it.
      const std::size_t equals = sequence.find('=');
      if (equals == std::string_view::npos) {
        output.emplace_back(decode(sequence), std::string());
      } else {
        output.emplace_back(decode(sequence.substr(0, equals)),
                            decode(sequence.substr(equals + 1)));
      }
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return output;
}

}  // namespace kelvaro::url
