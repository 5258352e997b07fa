// The main of every unit test program: it tells the tests where the sources are (the environment
// may override it), then runs them.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("KELVARO_SOURCE_DIR", KELVARO_SOURCE_DIR_DEFAULT, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
