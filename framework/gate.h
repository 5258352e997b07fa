// The command gate: which web views, on which pages, may call which command.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::framework {

// The framework's own window commands, used by the drag regions of local pages
// (elements marked with the attribute below).
inline constexpr std::string_view kDragCommand = "window:drag";
inline constexpr std::string_view kToggleMaximizeCommand = "window:toggle_maximize";
inline constexpr std::string_view kFrameworkCommandPrefix = "window:";
inline constexpr std::string_view kDragRegionAttribute = "data-window-drag";

// A label pattern where "*" stands for any run of characters, the empty run included.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string pattern);
  bool matches(std::string_view text) const;
  const std::string& text() const { return pattern_; }

 private:
  std::string pattern_;
};

// Which pages a grant admits: the local origin's, or remote pages whose address fits.
struct GrantContext {
  enum class Kind : std::uint8_t { Local, Remote };
  Kind kind = Kind::Local;
  std::function<bool(std::string_view url)> remote_fits;  // Remote only

  static GrantContext local() { return {}; }
  static GrantContext remote(std::function<bool(std::string_view)> fits) {
    return {Kind::Remote, std::move(fits)};
  }
};

// One grant admits its command when its context fits the page and one label pattern fits:
// a window pattern the window's label, a web view pattern the web view's label.
struct CommandGrant {
  GrantContext context;
  std::vector<WildcardPattern> windows;
  std::vector<WildcardPattern> webviews;
};

// Command name to its grants.
using CommandGrants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Who is calling: the command, the calling web view, its window and its current address.
struct CallSite {
  std::string_view command;
  std::string_view webview;
  std::string_view window;
  std::string_view url;
};

enum class Verdict : std::uint8_t { Admitted, Refused };

class Gate {
 public:
  Gate() = default;
  explicit Gate(CommandGrants grants);
  Verdict judge(const CallSite& call) const;

 private:
  CommandGrants grants_;
};

}  // namespace kelvaro::framework
