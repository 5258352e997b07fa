// A web view whose web process ends (it crashed, or the system ended it for its memory) comes
// back by itself: its description's hook says how, or the framework's own rule.
#pragma once

#include <glib.h>

#include <chrono>
#include <optional>

#include "framework/webview.h"

namespace kelvaro::framework::gtk {

struct WebviewHost;

// A process that ends again within this time of the last recovery ends "in a row".
inline constexpr std::chrono::seconds kSteadyAfter{60};
// How long a web view whose process keeps ending waits before it shows its page again.
inline constexpr std::chrono::seconds kRecoveryPause{3};

// The ends of one web view's processes, and a recovery waiting for its pause; it goes with the
// web view, the waiting recovery with it.
class ProcessEnds {
 public:
  ProcessEnds() = default;
  ProcessEnds(const ProcessEnds&) = delete;
  ProcessEnds& operator=(const ProcessEnds&) = delete;
  ~ProcessEnds() { cancel(); }

  // Counts an end at `now` (monotonic) and answers how many came in a row.
  unsigned count(std::chrono::microseconds now);
  // Whether its process has ended and it has not been brought back yet.
  bool ended() const { return ended_; }
  void recovered() { ended_ = false; }
  void wait(guint source) {
    cancel();
    pending_ = source;
  }
  void waited() { pending_ = 0; }
  Recovery recovery;  // the one waiting, if any

 private:
  void cancel();

  unsigned in_a_row_ = 0;
  std::optional<std::chrono::microseconds> last_;
  bool ended_ = false;
  guint pending_ = 0;
};

// The rule for web views without a hook of their own: their page again, at once the first
// time, after a pause while the process keeps ending.
Recovery default_recovery(unsigned in_a_row);

// Called once when the web view exists and its description is in place.
void follow_web_process(WebviewHost& host);

}  // namespace kelvaro::framework::gtk
