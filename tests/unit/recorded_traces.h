// The dropped failures that reach the trace funnel while it lives, each as its one-line text.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/trace.h"

namespace kelvaro::test_support {

class RecordedTraces {
 public:
  RecordedTraces() {
    framework::set_trace_sink([this](const framework::DroppedFailure& failure) {
      const std::lock_guard held(lock_);
      lines_.push_back(framework::trace_line(failure));
    });
  }
  ~RecordedTraces() { framework::set_trace_sink(nullptr); }
  RecordedTraces(const RecordedTraces&) = delete;
  RecordedTraces& operator=(const RecordedTraces&) = delete;

  std::vector<std::string> lines() const {
    const std::lock_guard held(lock_);
    return lines_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace kelvaro::test_support
