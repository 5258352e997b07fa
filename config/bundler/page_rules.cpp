#include "config/bundler/page_rules.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kelvaro::bundler {
namespace {

constexpr std::string_view kNoncePlaceholder = "__STYLE_NONCE__";
constexpr std::string_view kNonceAttribute = "nonce=\"__STYLE_NONCE__\"";

struct Attribute {
  std::string name;      // lower case
  std::string_view raw;  // the attribute as written
};

struct Tag {
  std::string name;  // lower case
  std::vector<Attribute> attributes;
  std::size_t begin = 0;  // at "<"
  std::size_t end = 0;    // after ">"
};

// A raw-text element (script or style): its opening tag and the span of its content.
struct RawElement {
  Tag tag;
  std::size_t content_begin = 0;
  std::size_t content_end = 0;
};

struct Scan {
  std::vector<Tag> tags;
  std::vector<RawElement> scripts;
  std::vector<RawElement> styles;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t line_of(std::string_view html, std::size_t at) {
  return 1 + static_cast<std::size_t>(std::count(html.begin(), html.begin() + at, '\n'));
}

std::size_t find_ignoring_case(std::string_view haystack, std::string_view needle,
                               std::size_t from) {
  const auto it = std::search(haystack.begin() + from, haystack.end(), needle.begin(), needle.end(),
                              [](char a, char b) { return lower(a) == lower(b); });
  return it == haystack.end() ? std::string_view::npos
                              : static_cast<std::size_t>(it - haystack.begin());
}

// Finds the markup the browser finds, following its tokeniser where a difference would hide
// something from the rules (https://html.spec.whatwg.org/multipage/parsing.html#tokenization).
// Inside elements whose text the browser never reads as markup (title, textarea and the like)
// it still reads tags, so it may refuse more than the browser would see, never less.
class Scanner {
 public:
  explicit Scanner(std::string_view html) : html_(html) {}

  std::variant<Scan, PageFault> run() {
    Scan scan;
    while ((pos_ = html_.find('<', pos_)) != std::string_view::npos) {
      const auto rest = html_.substr(pos_);
      if (rest.starts_with("<!--")) {
        if (auto problem = skip_comment()) return *problem;
      } else if (rest.starts_with("</") && rest.size() > 2 && is_letter(rest[2])) {
        ++pos_;  // an end tag: its attributes, quotes included, are read and dropped
        if (!read_tag()) return fault(pos_, "a tag is not closed");
      } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
        if (!skip_past(">")) return fault(pos_, "a markup declaration is not closed");
      } else if (rest.size() > 1 && is_letter(rest[1])) {
        auto tag = read_tag();
        if (!tag) return fault(pos_, "a tag is not closed");
        if (tag->name == "script" || tag->name == "style") {
          auto element = read_raw_text(*tag);
          if (auto* problem = std::get_if<PageFault>(&element)) return *problem;
          (tag->name == "script" ? scan.scripts : scan.styles)
              .push_back(std::get<RawElement>(element));
        }
        scan.tags.push_back(std::move(*tag));
      } else {
        ++pos_;  // a "<" that opens nothing is text
      }
    }
    return scan;
  }

 private:
  PageFault fault(std::size_t at, std::string reason) const {
    return {line_of(html_, std::min(at, html_.size())), std::move(reason)};
  }

  bool skip_past(std::string_view end) {
    const auto at = html_.find(end, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + end.size();
    return true;
  }

  // After "<!--": the browser ends the comment at once on ">" or "->", else at the first "-->"
  // or "--!>". A comment ended by "--!>" is refused: whoever wrote it meant the comment to go
  // on, and the browser reads everything after it as markup.
  std::optional<PageFault> skip_comment() {
    const auto begin = pos_;
    const auto content = pos_ + 4;
    const auto text = html_.substr(content);
    if (text.starts_with(">") || text.starts_with("->")) {
      pos_ = content + (text[0] == '>' ? 1 : 2);
      return std::nullopt;
    }
    const auto closed = text.find("-->");
    const auto bang = text.find("--!>");
    if (bang != std::string_view::npos && bang < closed)
      return fault(content + bang,
                   "a comment closed by \"--!>\": the browser ends the comment there and reads "
                   "what follows as markup");
    if (closed == std::string_view::npos) return fault(begin, "a comment is not closed");
    pos_ = content + closed + 3;
    return std::nullopt;
  }

  void skip_spaces_and_slashes() {
    while (pos_ < html_.size() && (is_space(html_[pos_]) || html_[pos_] == '/')) ++pos_;
  }

  std::string read_name(std::string_view stops) {
    std::string name;
    while (pos_ < html_.size() && !is_space(html_[pos_]) &&
           stops.find(html_[pos_]) == std::string_view::npos)
      name += lower(html_[pos_++]);
    return name;
  }

  // After "=": a quoted value, or an unquoted one up to a space or ">".
  bool skip_value() {
    while (pos_ < html_.size() && is_space(html_[pos_])) ++pos_;
    if (pos_ < html_.size() && (html_[pos_] == '"' || html_[pos_] == '\'')) {
      const auto close = html_.find(html_[pos_], pos_ + 1);
      if (close == std::string_view::npos) return false;
      pos_ = close + 1;
      return true;
    }
    while (pos_ < html_.size() && !is_space(html_[pos_]) && html_[pos_] != '>') ++pos_;
    return true;
  }

  std::optional<Tag> read_tag() {
    Tag tag;
    tag.begin = pos_++;
    tag.name = read_name("/>");
    while (true) {
      skip_spaces_and_slashes();
      if (pos_ >= html_.size()) return std::nullopt;
      if (html_[pos_] == '>') break;
      const auto start = pos_;
      Attribute attribute{read_name("/>="), {}};
      if (attribute.name.empty()) attribute.name += lower(html_[pos_++]);
      auto after_name = pos_;
      while (after_name < html_.size() && is_space(html_[after_name])) ++after_name;
      if (after_name < html_.size() && html_[after_name] == '=') {
        pos_ = after_name + 1;
        if (!skip_value()) return std::nullopt;
      }
      attribute.raw = html_.substr(start, pos_ - start);
      tag.attributes.push_back(std::move(attribute));
    }
    tag.end = ++pos_;
    return tag;
  }

  // The text of a script or style element runs to the first "</" and its name followed by
  // white space, "/" or ">". In a script, "<!--" would switch the browser to the escaped states,
  // where that end tag may no longer end it; such a script is refused.
  std::variant<RawElement, PageFault> read_raw_text(const Tag& tag) {
    const std::string end_tag = "</" + tag.name;
    for (auto close = pos_;; close += end_tag.size()) {
      close = find_ignoring_case(html_, end_tag, close);
      if (close == std::string_view::npos || close + end_tag.size() >= html_.size())
        return fault(tag.begin, "a <" + tag.name + "> element is not closed");
      const char after = html_[close + end_tag.size()];
      if (!is_space(after) && after != '/' && after != '>') continue;
      RawElement element{tag, pos_, close};
      const auto text = html_.substr(pos_, close - pos_);
      if (const auto escape = text.find("<!--");
          tag.name == "script" && escape != std::string_view::npos)
        return fault(pos_ + escape,
                     "\"<!--\" inside the script: the browser may then end the script elsewhere");
      pos_ = close;
      return element;
    }
  }

  std::string_view html_;
  std::size_t pos_ = 0;
};

std::optional<PageFault> check_attributes(std::string_view html, const Scan& scan) {
  for (const auto& tag : scan.tags) {
    for (const auto& attribute : tag.attributes) {
      if (attribute.name.starts_with("on"))
        return PageFault{line_of(html, tag.begin), "an inline event-handler attribute \"" +
                                                       attribute.name + "\" on <" + tag.name + ">"};
      if (attribute.name == "style")
        return PageFault{line_of(html, tag.begin), "a style attribute on <" + tag.name + ">"};
    }
  }
  return std::nullopt;
}

std::optional<PageFault> check_scripts(std::string_view html, const Scan& scan) {
  for (const auto& script : scan.scripts) {
    const auto& attributes = script.tag.attributes;
    const auto line = line_of(html, script.tag.begin);
    if (std::ranges::any_of(attributes, [](const Attribute& a) { return a.name == "src"; }))
      return PageFault{line, "an external script"};
    if (!attributes.empty())
      return PageFault{line,
                       "a script element with attributes (\"" + attributes.front().name + "\")"};
  }
  if (scan.scripts.size() != 1)
    return PageFault{
        scan.scripts.size() > 1 ? line_of(html, scan.scripts[1].tag.begin) : 1,
        std::to_string(scan.scripts.size()) + " inline script elements where exactly one belongs"};
  return std::nullopt;
}

std::optional<PageFault> check_styles(std::string_view html, const Scan& scan) {
  if (scan.styles.size() != 1)
    return PageFault{
        scan.styles.size() > 1 ? line_of(html, scan.styles[1].tag.begin) : 1,
        std::to_string(scan.styles.size()) + " inline style elements where exactly one belongs"};
  return std::nullopt;
}

// The style element's opening tag with its attributes but any nonce, and the placeholder nonce.
std::string style_tag_with_placeholder(const Tag& tag) {
  std::string out = "<style";
  for (const auto& attribute : tag.attributes)
    if (attribute.name != "nonce") out += " " + std::string(attribute.raw);
  out += " ";
  out += kNonceAttribute;
  out += ">";
  return out;
}

// The browser turns every CR and CR LF into LF before it reads the page, so a script with CR
// line ends would be hashed by the browser as another text than the one the bundle lists.
std::optional<PageFault> check_line_ends(std::string_view html) {
  const auto cr = html.find('\r');
  if (cr == std::string_view::npos) return std::nullopt;
  return PageFault{line_of(html, cr),
                   "a CR line end: the browser turns CR into LF before it hashes the script, so "
                   "pages keep LF line ends"};
}

// The local origin puts a fresh nonce in place of every placeholder of a response; inside the
// script that would change the text the browser hashes.
std::optional<PageFault> check_script_text(std::string_view html, const Scan& scan) {
  const auto& script = scan.scripts.front();
  const auto text = html.substr(script.content_begin, script.content_end - script.content_begin);
  const auto at = text.find(kNoncePlaceholder);
  if (at == std::string_view::npos) return std::nullopt;
  return PageFault{line_of(html, script.content_begin + at),
                   "the style-nonce placeholder " + std::string(kNoncePlaceholder) +
                       " inside the script: each response replaces it, so the script would no "
                       "longer match its hash"};
}

}  // namespace

std::variant<StoredPage, PageFault> store_page(std::string_view html) {
  if (auto fault = check_line_ends(html)) return *fault;
  auto scanned = Scanner(html).run();
  if (auto* fault = std::get_if<PageFault>(&scanned)) return *fault;
  const auto& scan = std::get<Scan>(scanned);

  for (const auto check : {check_attributes, check_scripts, check_styles, check_script_text})
    if (auto fault = check(html, scan)) return *fault;

  const auto& style = scan.styles.front().tag;
  const auto& script = scan.scripts.front();
  StoredPage page;
  page.text = std::string(html.substr(0, style.begin)) + style_tag_with_placeholder(style) +
              std::string(html.substr(style.end));
  page.script_text = std::string(
      html.substr(script.content_begin, script.content_end - script.content_begin));
  return page;
}

}  // namespace kelvaro::bundler
