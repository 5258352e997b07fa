/*
 * Keeps one process-wide trace sink behind a mutex and passes dropped failures to it.
 * set_trace_sink swaps the shared pointer, trace_dropped copies it under the lock and calls it
 * afterwards, and trace_line formats a failure, using function_name when no what is given.
 */
#include "framework/trace.h"

#include <memory>
#include <mutex>

namespace kelvaro::framework {

namespace {

struct Funnel {
  std::mutex lock;
  // Shared and const, so a caller holding a copy keeps its sink alive while another thread
  // replaces it.
  std::shared_ptr<const TraceSink> sink;
};

Funnel& funnel() {
  static Funnel instance;
  return instance;
}

std::shared_ptr<const TraceSink> current_sink() {
  Funnel& shared = funnel();
  const std::lock_guard held(shared.lock);
  return shared.sink;
}

}  // namespace

void set_trace_sink(TraceSink sink) {
  // An empty function is stored as null, so trace_dropped skips the call entirely.
  auto replacement = sink ? std::make_shared<const TraceSink>(std::move(sink)) : nullptr;
  Funnel& shared = funnel();
  const std::lock_guard held(shared.lock);
  shared.sink = std::move(replacement);
}

void trace_dropped(std::string_view what, std::string_view why, std::source_location where) {
  // The sink runs outside the lock: it may log, and logging may drop failures of its own.
  if (const auto sink = current_sink()) (*sink)(DroppedFailure{what, why, where});
}

std::string_view function_name(const std::source_location& where) {
  std::string_view name = where.function_name();
  // "void kelvaro::shell::f(int)::<lambda()>" names kelvaro::shell::f.
  if (const auto parameters = name.find('('); parameters != std::string_view::npos) {
    name = name.substr(0, parameters);
  }
  // The last space left ends the return type; a name without one is kept whole.
  if (const auto space = name.rfind(' '); space != std::string_view::npos) {
    name.remove_prefix(space + 1);
  }
  return name;
}

std::string trace_line(const DroppedFailure& failure) {
  std::string line(failure.what.empty() ? function_name(failure.where) : failure.what);
  line += ": ";
  line += failure.why;
  line += " (";
  line += failure.where.file_name();
  line += ':';
  line += std::to_string(failure.where.line());
  line += ')';
  return line;
}

}  // namespace kelvaro::framework
