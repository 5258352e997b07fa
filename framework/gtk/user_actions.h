// The user's actions in one web view, as its documents report them: each press or key starts one,
// the click that ends a press adds what it chose, and a page's request is judged against the
// latest. Plain C++ with the time passed in, so the rules are tested without an engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/webview.h"

namespace kelvaro::framework::gtk {

// Microseconds of a monotonic clock.
using Micros = std::int64_t;

// How long after a press or a key a page's request still counts as made while the user acts:
// as long as a browser keeps a page's transient activation.
inline constexpr Micros kActionSpan = 5'000'000;

// Form submissions carry the form's fields in their query, which the field the user pressed
// cannot know; every other request must be the chosen address exactly.
enum class RequestKind : std::uint8_t { Plain, FormSubmission };

struct Attribution {
  NavigationTrigger trigger = NavigationTrigger::Unattributed;
  std::uint64_t action = 0;
};

class UserActions {
 public:
  // A trusted press or key in any document of the web view: a new action. `chosen` is the address
  // a link or a form under it would open, or empty.
  void start(Micros now, std::string chosen);
  // The trusted click that ends the latest press: what it chose becomes the action's choice. A
  // click with no press of its own (an activation by assistive technology) starts an action.
  void complete(Micros now, std::string chosen);
  // A new top-level document: nothing the user did in the old one counts for it.
  void forget();

  // How a request for `url`, made now, stands to the user's latest action.
  Attribution attribute(Micros now, std::string_view url, RequestKind kind) const;

  // Marks the action as used by a launch or a question: true only once for a live action.
  bool spend(Micros now, std::uint64_t action);

 private:
  struct Action {
    std::uint64_t id = 0;
    Micros started = 0;
    std::string chosen;
    bool spent = false;
  };
  bool live(Micros now) const;

  std::optional<Action> latest_;
  std::uint64_t count_ = 0;
};

// Whether a request for `url` is what the user chose: the same address, or for a form the same
// address with the query (and fragment) aside.
bool is_chosen(std::string_view chosen, std::string_view url, RequestKind kind);

}  // namespace kelvaro::framework::gtk
