// Entry point of every test program: plain GoogleTest, with output unbuffered so that Wine's console
// shows trace lines and results in the order they happen.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
