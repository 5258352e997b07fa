/*
 * Status::ignore on a failure hands a DroppedFailure to the sink set by set_trace_sink. The
 * failure carries what, why and the source location, and a success reports nothing. RecordingSink
 * installs a sink for its own lifetime, and RecordedTraces gathers formatted lines. The sink must
 * be in place before the calls whose failures it should see.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/result.h"
#include "framework/trace.h"
#include "tests/unit/recorded_traces.h"

namespace fw = kelvaro::framework;

namespace {

struct Recorded {
  std::string what, why, file, function;
  unsigned line;
};

// Records what reaches the funnel while it lives.
class RecordingSink {
 public:
  // The lambda captures this, so the destructor clears the sink before recorded is destroyed.
  RecordingSink() {
    fw::set_trace_sink([this](const fw::DroppedFailure& failure) {
      recorded.push_back({std::string(failure.what), std::string(failure.why),
                          failure.where.file_name(), std::string(fw::function_name(failure.where)),
                          static_cast<unsigned>(failure.where.line())});
    });
  }
  ~RecordingSink() { fw::set_trace_sink(nullptr); }
  std::vector<Recorded> recorded;
};

void best_effort_call(fw::Status status) { status.ignore(); }

TEST(Trace, AnIgnoredFailureNamesItsCallerAndWhyAndASuccessIsSilent) {
  RecordingSink sink;
  best_effort_call(fw::Status::success());
  EXPECT_TRUE(sink.recorded.empty());

  // The recorded location is the line where ignore() is called, which is the next line.
  const unsigned here = __LINE__ + 1;
  fw::Status(fw::make_error("no window labelled main")).ignore();
  best_effort_call(fw::make_error("cannot open mailto:x@example.org"));
  fw::Status(fw::make_error("No space left on device")).ignore("saving the window state");

  ASSERT_EQ(sink.recorded.size(), 3u);
  EXPECT_EQ(sink.recorded[0].why, "no window labelled main");
  // No what was given, so it stays empty.
  EXPECT_EQ(sink.recorded[0].what, "");
  EXPECT_EQ(sink.recorded[0].line, here);
  EXPECT_EQ(sink.recorded[0].file, "tests/unit/framework/trace_test.cpp");
  // The location is the function that called ignore(), best_effort_call, rather than the test.
  EXPECT_EQ(sink.recorded[1].function, "{anonymous}::best_effort_call");
  EXPECT_EQ(sink.recorded[2].what, "saving the window state");
}

TEST(Trace, TheLineSaysWhatFailedWhyAndWhere) {
  std::vector<std::string> lines;
  {
    kelvaro::test_support::RecordedTraces traces;
    const unsigned here = __LINE__ + 1;
    fw::trace_dropped("the system opener", "cannot open tel:1: no application for it");
    // When what is empty, the line uses the qualified name of the enclosing function instead,
    // which here is the test body.
    [] { fw::Status(fw::make_error("gone")).ignore(); }();
    const std::string at = " (tests/unit/framework/trace_test.cpp:";
    EXPECT_EQ(traces.lines(),
              (std::vector<std::string>{
                  "the system opener: cannot open tel:1: no application for it" + at +
                      std::to_string(here) + ")",
                  "{anonymous}::Trace_TheLineSaysWhatFailedWhyAndWhere_Test::TestBody: gone" + at +
                      std::to_string(here + 1) + ")"}));
  }
  // Without a sink a dropped failure goes unseen.
  fw::trace_dropped("unseen", "no sink");
}

}  // namespace
