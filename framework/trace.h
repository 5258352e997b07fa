// One funnel for the failures the program lets go on purpose (a link no program takes, a file
// that cannot be stored, a window that cannot be built, every best-effort call): each is handed
// to one sink, which the backend points at the system's log. Without a sink they go unseen.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace kelvaro::framework {

// A failure let go: what failed (empty when the place in the code says it), why, and where.
struct DroppedFailure {
  std::string_view what;
  std::string_view why;
  std::source_location where;
};

using TraceSink = std::function<void(const DroppedFailure& failure)>;

// Every failure dropped from now on goes to the sink, from whichever thread drops it; an empty
// sink lets them go unseen again.
void set_trace_sink(TraceSink sink);

// Hands a dropped failure to the sink.
void trace_dropped(std::string_view what, std::string_view why,
                   std::source_location where = std::source_location::current());

// The failure in one line: "what: why (file:line)", the function's name standing for an empty
// what.
std::string trace_line(const DroppedFailure& failure);

// The function's qualified name without its return type and parameters.
std::string_view function_name(const std::source_location& where);

}  // namespace kelvaro::framework
