#include <gtest/gtest.h>

#include <memory>

int engine_release_shared_object();

namespace {

struct ProgramObject {
  virtual ~ProgramObject() = default;
};

// The program releases shared objects the same way, so its own copy of the release exists too.
TEST(EngineBoundary, EachSideReleasesItsSharedObjectsWithItsOwnCode) {
  auto ours = std::make_shared<ProgramObject>();
  std::weak_ptr<ProgramObject> watching = ours;
  ours.reset();
  EXPECT_TRUE(watching.expired());
  EXPECT_EQ(engine_release_shared_object(), 7);
}

}  // namespace
