// The basic URL parser, https://url.spec.whatwg.org/#concept-basic-url-parser
//
// The input is walked byte by byte over valid UTF-8. Every code point the state machine tests
// for is ASCII, and every non-ASCII code point is in every percent-encode set, so encoding a
// code point and encoding its UTF-8 bytes one by one give the same result.
#include <cstddef>

#include "url/detail.h"

namespace kelvaro::url::detail {
namespace {

constexpr int eof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char to_ascii_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_ascii_lower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// The first segment of a serialised path ("/a/b" gives "a"), or none for an empty path.
std::optional<std::string_view> first_segment(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

bool has_single_segment(std::string_view path) {
  return !path.empty() && path.find('/', 1) == std::string_view::npos;
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Record& url) {
  // 2. A lone normalized drive letter of a file URL stays.
  if (url.scheme == "file" && has_single_segment(url.path) &&
      is_normalized_windows_drive_letter(*first_segment(url.path))) {
    return;
  }
  // 3. Remove the last segment, if any.
  const std::size_t last = url.path.rfind('/');
  if (last != std::string::npos) url.path.erase(last);
}

class Parser {
 public:
  Parser(std::string_view input, Record& url, const Record* base,
         std::optional<State> state_override)
      : input_(input),
        url_(url),
        base_(base),
        override_(state_override),
        state_(state_override.value_or(State::SchemeStart)),
        size_(static_cast<std::ptrdiff_t>(input.size())),
        special_(is_special_scheme(url.scheme)) {}

  Outcome run();

 private:
  int c() const {
    return pointer_ >= 0 && pointer_ < size_ ? static_cast<unsigned char>(input_[index()]) : eof;
  }
  std::size_t index() const { return static_cast<std::size_t>(pointer_); }
  // The input from the current code point, and after it.
  std::string_view rest() const {
    return pointer_ < size_ ? input_.substr(index()) : std::string_view{};
  }
  std::string_view remaining() const {
    return pointer_ + 1 < size_ ? input_.substr(index() + 1) : std::string_view{};
  }
  bool remaining_starts_with(char ch) const {
    const auto rest = remaining();
    return !rest.empty() && rest.front() == ch;
  }
  bool special() const { return special_; }
  // Collects, from the current code point on, the run of code points for which `plain`
  // holds, and leaves the pointer on the last of them: the same as taking them one by one
  // through a state's "otherwise, append" step.
  template <typename Plain>
  std::string_view take_run(Plain plain) {
    const std::size_t start = index();
    std::size_t end = start;
    while (end < input_.size() && plain(input_[end])) ++end;
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return input_.substr(start, end - start);
  }
  void set_scheme(std::string_view scheme) {
    url_.scheme = scheme;
    special_ = is_special_scheme(scheme);
  }
  void step_back() { --pointer_; }
  void set_path_segment_empty() { url_.path += '/'; }

  // Each returns true when the parser is to stop, with the outcome in `outcome_`.
  bool scheme_start();
  bool scheme();
  bool no_scheme();
  bool special_relative_or_authority();
  bool path_or_authority();
  bool relative();
  bool relative_slash();
  bool special_authority_slashes();
  bool special_authority_ignore_slashes();
  bool authority();
  bool host();
  bool port();
  bool file();
  bool file_slash();
  bool file_host();
  bool path_start();
  bool path();
  bool opaque_path();
  bool query();
  bool fragment();

  bool stop(Outcome outcome) {
    outcome_ = outcome;
    return true;
  }

  std::string_view input_;
  Record& url_;
  const Record* base_;
  std::optional<State> override_;
  State state_;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  // The pointer may step back to one before the start.
  std::ptrdiff_t pointer_ = 0;
  std::ptrdiff_t size_;
  bool special_;
  Outcome outcome_ = Outcome::Success;
};

Outcome Parser::run() {
  // The main loop: dispatch on the state, then move the pointer on, until past the end.
  for (;; ++pointer_) {
    bool done = false;
    switch (state_) {
      case State::SchemeStart: done = scheme_start(); break;
      case State::Scheme: done = scheme(); break;
      case State::NoScheme: done = no_scheme(); break;
      case State::SpecialRelativeOrAuthority: done = special_relative_or_authority(); break;
      case State::PathOrAuthority: done = path_or_authority(); break;
      case State::Relative: done = relative(); break;
      case State::RelativeSlash: done = relative_slash(); break;
      case State::SpecialAuthoritySlashes: done = special_authority_slashes(); break;
      case State::SpecialAuthorityIgnoreSlashes: done = special_authority_ignore_slashes(); break;
      case State::Authority: done = authority(); break;
      case State::Host:
      case State::Hostname: done = host(); break;
      case State::Port: done = port(); break;
      case State::File: done = file(); break;
      case State::FileSlash: done = file_slash(); break;
      case State::FileHost: done = file_host(); break;
      case State::PathStart: done = path_start(); break;
      case State::Path: done = path(); break;
      case State::OpaquePath: done = opaque_path(); break;
      case State::Query: done = query(); break;
      case State::Fragment: done = fragment(); break;
    }
    if (done) return outcome_;
    if (pointer_ >= size_) return Outcome::Success;
  }
}

// https://url.spec.whatwg.org/#scheme-start-state
bool Parser::scheme_start() {
  // 1. An ASCII alpha starts the scheme.
  if (is_ascii_alpha(c())) {
    buffer_ += to_ascii_lower(c());
    state_ = State::Scheme;
    return false;
  }
  // 2. Otherwise there is no scheme.
  if (!override_) {
    state_ = State::NoScheme;
    step_back();
    return false;
  }
  // 3. A setter's value must start with a letter.
  return stop(Outcome::Failure);
}

// https://url.spec.whatwg.org/#scheme-state
bool Parser::scheme() {
  // 1. Scheme code points.
  if (is_ascii_alphanumeric(c()) || c() == '+' || c() == '-' || c() == '.') {
    buffer_ += to_ascii_lower(c());
    return false;
  }
  // 2. The ":" ends the scheme.
  if (c() == ':') {
    // 2.1. A setter may not switch between special and non-special schemes, nor make a
    //      URL with credentials, a port or an empty host into a file URL.
    if (override_) {
      const bool buffer_special = is_special_scheme(buffer_);
      if (special() != buffer_special) return stop(Outcome::Failure);
      if ((url_.includes_credentials() || url_.port) && buffer_ == "file") {
        return stop(Outcome::Failure);
      }
      if (url_.scheme == "file" && url_.host && url_.host->empty()) {
        return stop(Outcome::Failure);
      }
    }
    // 2.2. Set the scheme.
    set_scheme(buffer_);
    // 2.3. A setter drops a port that became the default, and stops here.
    if (override_) {
      if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
      return stop(Outcome::Success);
    }
    // 2.4. Go on with the rest.
    buffer_.clear();
    if (url_.scheme == "file") {
      // 2.5. File URLs.
      state_ = State::File;
    } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
      // 2.6. Special, relative to a base of the same scheme.
      state_ = State::SpecialRelativeOrAuthority;
    } else if (special()) {
      // 2.7. Special.
      state_ = State::SpecialAuthoritySlashes;
    } else if (remaining_starts_with('/')) {
      // 2.8. Non-special with a path or authority.
      state_ = State::PathOrAuthority;
      ++pointer_;
    } else {
      // 2.9. Non-special with an opaque path.
      url_.opaque_path = true;
      url_.path.clear();
      state_ = State::OpaquePath;
    }
    return false;
  }
  // 3. Not a scheme after all: start over without one.
  if (!override_) {
    buffer_.clear();
    state_ = State::NoScheme;
    pointer_ = -1;
    return false;
  }
  // 4. A setter's value with a bad code point fails.
  return stop(Outcome::Failure);
}

// https://url.spec.whatwg.org/#no-scheme-state
bool Parser::no_scheme() {
  // 1. Without a base, or against an opaque-path base (other than a fragment), it fails.
  if (base_ == nullptr || (base_->opaque_path && c() != '#')) return stop(Outcome::Failure);
  // 2. A fragment-only reference against an opaque-path base.
  if (base_->opaque_path && c() == '#') {
    set_scheme(base_->scheme);
    url_.path = base_->path;
    url_.opaque_path = true;
    url_.query = base_->query;
    url_.fragment = std::string();
    state_ = State::Fragment;
    return false;
  }
  // 3-4. Relative to the base.
  state_ = base_->scheme != "file" ? State::Relative : State::File;
  step_back();
  return false;
}

// https://url.spec.whatwg.org/#special-relative-or-authority-state
bool Parser::special_relative_or_authority() {
  if (c() == '/' && remaining_starts_with('/')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::Relative;
    step_back();
  }
  return false;
}

// https://url.spec.whatwg.org/#path-or-authority-state
bool Parser::path_or_authority() {
  if (c() == '/') {
    state_ = State::Authority;
  } else {
    state_ = State::Path;
    step_back();
  }
  return false;
}

// https://url.spec.whatwg.org/#relative-state
bool Parser::relative() {
  // 1-2. The base's scheme.
  set_scheme(base_->scheme);
  // 3-4. A slash (or backslash for special URLs) starts a new path or authority.
  if (c() == '/' || (special() && c() == '\\')) {
    state_ = State::RelativeSlash;
    return false;
  }
  // 5. Otherwise the base's authority, path and query are taken over.
  url_.username = base_->username;
  url_.password = base_->password;
  url_.host = base_->host;
  url_.port = base_->port;
  url_.path = base_->path;
  url_.query = base_->query;
  if (c() == '?') {
    url_.query = std::string();
    state_ = State::Query;
  } else if (c() == '#') {
    url_.fragment = std::string();
    state_ = State::Fragment;
  } else if (c() != eof) {
    url_.query.reset();
    shorten_path(url_);
    state_ = State::Path;
    step_back();
  }
  return false;
}

// https://url.spec.whatwg.org/#relative-slash-state
bool Parser::relative_slash() {
  if (special() && (c() == '/' || c() == '\\')) {
    // 1. "//" or its backslash forms: an authority follows.
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c() == '/') {
    // 2. Non-special "//".
    state_ = State::Authority;
  } else {
    // 3. An absolute path on the base's authority.
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
    state_ = State::Path;
    step_back();
  }
  return false;
}

// https://url.spec.whatwg.org/#special-authority-slashes-state
bool Parser::special_authority_slashes() {
  state_ = State::SpecialAuthorityIgnoreSlashes;
  if (c() == '/' && remaining_starts_with('/')) {
    ++pointer_;
  } else {
    step_back();
  }
  return false;
}

// https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
bool Parser::special_authority_ignore_slashes() {
  // Any number of slashes and backslashes is skipped.
  if (c() != '/' && c() != '\\') {
    state_ = State::Authority;
    step_back();
  }
  return false;
}

// https://url.spec.whatwg.org/#authority-state
bool Parser::authority() {
  if (c() == '@') {
    // 1. Everything before the last "@" is the userinfo; earlier "@"s are part of it.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // 1.4. The first ":" separates username from password.
    std::size_t i = 0;
    for (; i < buffer_.size(); ++i) {
      if (buffer_[i] == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password : url_.username;
      percent_encode_append(target, std::string_view(buffer_).substr(i, 1), EncodeSet::Userinfo);
    }
    buffer_.clear();
    return false;
  }
  if (c() == eof || c() == '/' || c() == '?' || c() == '#' || (special() && c() == '\\')) {
    // 2. The end of the authority: "user@" with no host fails, else the buffer is the host.
    if (at_sign_seen_ && buffer_.empty()) return stop(Outcome::Failure);
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::Host;
    return false;
  }
  // 3. Collect.
  const bool is_special = special();
  buffer_ += take_run([is_special](char ch) {
    return ch != '@' && ch != '/' && ch != '?' && ch != '#' && !(is_special && ch == '\\');
  });
  return false;
}

// https://url.spec.whatwg.org/#host-state
bool Parser::host() {
  const HostKind kind = special() ? HostKind::Special : HostKind::Opaque;
  // 1. A setter on a file URL goes to the file host state.
  if (override_ && url_.scheme == "file") {
    step_back();
    state_ = State::FileHost;
    return false;
  }
  // 2. A ":" outside brackets ends the host before a port.
  if (c() == ':' && !inside_brackets_) {
    if (buffer_.empty()) return stop(Outcome::Failure);
    if (override_ == State::Hostname) return stop(Outcome::Failure);
    auto parsed = parse_host(buffer_, kind);
    if (!parsed) return stop(Outcome::Failure);
    url_.host = std::move(parsed);
    buffer_.clear();
    state_ = State::Port;
    return false;
  }
  // 3. The end of the host.
  if (c() == eof || c() == '/' || c() == '?' || c() == '#' || (special() && c() == '\\')) {
    step_back();
    // 3.1. Special URLs need a host.
    if (special() && buffer_.empty()) return stop(Outcome::Failure);
    // 3.2. A setter may not empty the host of a URL with credentials or a port.
    if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port)) {
      return stop(Outcome::Failure);
    }
    // 3.3-3.5. Parse the host.
    auto parsed = parse_host(buffer_, kind);
    if (!parsed) return stop(Outcome::Failure);
    url_.host = std::move(parsed);
    buffer_.clear();
    state_ = State::PathStart;
    // 3.6. A setter stops here.
    if (override_) return stop(Outcome::Success);
    return false;
  }
  // 4. Collect, tracking brackets so an IPv6 address's ":" is kept.
  if (c() == '[') inside_brackets_ = true;
  if (c() == ']') inside_brackets_ = false;
  buffer_ += static_cast<char>(c());
  ++pointer_;
  const bool is_special = special();
  buffer_ += take_run([is_special](char ch) {
    return ch != ':' && ch != '[' && ch != ']' && ch != '/' && ch != '?' && ch != '#' &&
           !(is_special && ch == '\\');
  });
  return false;
}

// https://url.spec.whatwg.org/#port-state
bool Parser::port() {
  // 1. Collect digits.
  if (is_ascii_digit(c())) {
    buffer_ += static_cast<char>(c());
    return false;
  }
  // 2. The end of the port (a setter ends at the first non-digit).
  if (c() == eof || c() == '/' || c() == '?' || c() == '#' || (special() && c() == '\\') ||
      override_) {
    if (!buffer_.empty()) {
      // 2.1.1-2.1.2. A decimal number up to 65535; leading zeros are fine.
      std::uint32_t value = 0;
      for (char digit : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        if (value > 65535) return stop(Outcome::Failure);
      }
      // 2.1.3. The scheme's default port is no port.
      const auto port_number = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme) == port_number) {
        url_.port.reset();
      } else {
        url_.port = port_number;
      }
      buffer_.clear();
      // 2.1.5. A setter stops here.
      if (override_) return stop(Outcome::Success);
    }
    // 2.2. A setter's value without digits is refused.
    if (override_) return stop(Outcome::Failure);
    // 2.3. On to the path.
    state_ = State::PathStart;
    step_back();
    return false;
  }
  // 3. Anything else fails.
  return stop(Outcome::Failure);
}

// https://url.spec.whatwg.org/#file-state
bool Parser::file() {
  // 1-2. A file URL, with the empty host for now.
  set_scheme("file");
  url_.host = std::string();
  // 3. A slash or backslash: a host or an absolute path follows.
  if (c() == '/' || c() == '\\') {
    state_ = State::FileSlash;
    return false;
  }
  // 4. Relative to a file base.
  if (base_ != nullptr && base_->scheme == "file") {
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c() == '?') {
      url_.query = std::string();
      state_ = State::Query;
    } else if (c() == '#') {
      url_.fragment = std::string();
      state_ = State::Fragment;
    } else if (c() != eof) {
      url_.query.reset();
      // 4.4.2-4.4.3. A drive letter replaces the base's path entirely.
      if (!starts_with_windows_drive_letter(rest())) {
        shorten_path(url_);
      } else {
        url_.path.clear();
      }
      state_ = State::Path;
      step_back();
    }
    return false;
  }
  // 5. Otherwise a path.
  state_ = State::Path;
  step_back();
  return false;
}

// https://url.spec.whatwg.org/#file-slash-state
bool Parser::file_slash() {
  // 1. A second slash: a host follows.
  if (c() == '/' || c() == '\\') {
    state_ = State::FileHost;
    return false;
  }
  // 2. An absolute path: the base's host, and its drive letter unless the path brings one.
  if (base_ != nullptr && base_->scheme == "file") {
    url_.host = base_->host;
    if (!starts_with_windows_drive_letter(rest())) {
      const auto base_first = first_segment(base_->path);
      if (base_first && is_normalized_windows_drive_letter(*base_first)) {
        url_.path += '/';
        url_.path += *base_first;
      }
    }
  }
  state_ = State::Path;
  step_back();
  return false;
}

// https://url.spec.whatwg.org/#file-host-state
bool Parser::file_host() {
  if (c() == eof || c() == '/' || c() == '\\' || c() == '?' || c() == '#') {
    step_back();
    if (!override_ && is_windows_drive_letter(buffer_)) {
      // 1.1. "file://C:/" is a path; the buffer is kept for the path state.
      state_ = State::Path;
    } else if (buffer_.empty()) {
      // 1.2. The empty host.
      url_.host = std::string();
      if (override_) return stop(Outcome::Success);
      state_ = State::PathStart;
    } else {
      // 1.3. A host; "localhost" is the empty host.
      auto parsed = parse_host(buffer_, HostKind::Special);
      if (!parsed) return stop(Outcome::Failure);
      if (*parsed == "localhost") parsed->clear();
      url_.host = std::move(parsed);
      if (override_) return stop(Outcome::Success);
      buffer_.clear();
      state_ = State::PathStart;
    }
    return false;
  }
  // 2. Collect.
  buffer_ += static_cast<char>(c());
  return false;
}

// https://url.spec.whatwg.org/#path-start-state
bool Parser::path_start() {
  if (special()) {
    // 1. Special URLs always have a path; one leading slash or backslash is consumed.
    state_ = State::Path;
    if (c() != '/' && c() != '\\') step_back();
  } else if (!override_ && c() == '?') {
    // 2. No path, a query.
    url_.query = std::string();
    state_ = State::Query;
  } else if (!override_ && c() == '#') {
    // 3. No path, a fragment.
    url_.fragment = std::string();
    state_ = State::Fragment;
  } else if (c() != eof) {
    // 4. A path.
    state_ = State::Path;
    if (c() != '/') step_back();
  } else if (override_ && !url_.host) {
    // 5. A setter's empty path on a URL without host is one empty segment.
    set_path_segment_empty();
  }
  return false;
}

// https://url.spec.whatwg.org/#path-state
bool Parser::path() {
  const bool slash = c() == '/' || (special() && c() == '\\');
  if (c() == eof || slash || (!override_ && (c() == '?' || c() == '#'))) {
    if (is_double_dot_segment(buffer_)) {
      // 1.2. ".." removes the last segment; at the end it leaves an empty one.
      shorten_path(url_);
      if (!slash) set_path_segment_empty();
    } else if (is_single_dot_segment(buffer_) && !slash) {
      // 1.3. "." at the end leaves an empty segment.
      set_path_segment_empty();
    } else if (!is_single_dot_segment(buffer_)) {
      // 1.4. A segment; a file URL's first drive letter is normalised to "X:".
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
        buffer_[1] = ':';
      }
      url_.path += '/';
      url_.path += buffer_;
    }
    // 1.5-1.7.
    buffer_.clear();
    if (c() == '?') {
      url_.query = std::string();
      state_ = State::Query;
    }
    if (c() == '#') {
      url_.fragment = std::string();
      state_ = State::Fragment;
    }
    return false;
  }
  // 2. Collect, percent-encoded with the path percent-encode set.
  const bool is_special = special();
  const bool is_override = override_.has_value();
  percent_encode_append(buffer_, take_run([is_special, is_override](char ch) {
                          return ch != '/' && !(is_special && ch == '\\') &&
                                 (is_override || (ch != '?' && ch != '#'));
                        }),
                        EncodeSet::Path);
  return false;
}

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
bool Parser::opaque_path() {
  if (c() == '?') {
    // 1. A query.
    url_.query = std::string();
    state_ = State::Query;
  } else if (c() == '#') {
    // 2. A fragment.
    url_.fragment = std::string();
    state_ = State::Fragment;
  } else if (c() == ' ') {
    // 3. A space just before the query or fragment is encoded, so it survives their removal.
    const auto rest = remaining();
    const bool before_end = !rest.empty() && (rest.front() == '?' || rest.front() == '#');
    url_.path += before_end ? "%20" : " ";
  } else if (c() != eof) {
    // 4. Everything else, with the C0 control percent-encode set.
    percent_encode_append(url_.path,
                          take_run([](char ch) { return ch != '?' && ch != '#' && ch != ' '; }),
                          EncodeSet::C0Control);
  }
  return false;
}

// https://url.spec.whatwg.org/#query-state
bool Parser::query() {
  // 2. At "#" (unless a setter) or the end, the buffer is encoded into the query.
  if ((!override_ && c() == '#') || c() == eof) {
    const EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
    if (!url_.query) url_.query = std::string();
    percent_encode_append(*url_.query, buffer_, set);
    buffer_.clear();
    if (c() == '#') {
      url_.fragment = std::string();
      state_ = State::Fragment;
    }
    return false;
  }
  // 3. Collect.
  const bool is_override = override_.has_value();
  buffer_ += take_run([is_override](char ch) { return is_override || ch != '#'; });
  return false;
}

// https://url.spec.whatwg.org/#fragment-state
bool Parser::fragment() {
  if (c() != eof) {
    if (!url_.fragment) url_.fragment = std::string();
    percent_encode_append(*url_.fragment, take_run([](char) { return true; }), EncodeSet::Fragment);
  }
  return false;
}

// Input preparation shared by both entry points: UTF-8 repair, then (for a fresh parse) the
// removal of leading and trailing C0 controls and spaces, then of all tabs and newlines.
enum class TrimControls { No, Yes };

std::string_view prepare_input(std::string_view input, std::string& storage, TrimControls trim) {
  if (auto repaired = repair_utf8(input)) {
    storage = std::move(*repaired);
    input = storage;
  }
  if (trim == TrimControls::Yes) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  }
  bool has_tab_or_newline = false;
  for (char c : input) has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(c);
  if (!has_tab_or_newline) return input;
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) cleaned += c;
  }
  storage = std::move(cleaned);
  return storage;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ws" ||
         scheme == "wss" || scheme == "ftp";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Record> parse_record(std::string_view input, const Record* base) {
  std::string storage;
  const std::string_view prepared = prepare_input(input, storage, TrimControls::Yes);
  Record url;
  Parser parser(prepared, url, base, std::nullopt);
  if (parser.run() == Outcome::Failure) return std::nullopt;
  return url;
}

Outcome parse_with_override(std::string_view input, Record& url, State state_override) {
  std::string storage;
  const std::string_view prepared = prepare_input(input, storage, TrimControls::No);
  Parser parser(prepared, url, nullptr, state_override);
  return parser.run();
}

}  // namespace kelvaro::url::detail
