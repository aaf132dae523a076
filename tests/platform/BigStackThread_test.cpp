#include "platform/BigStackThread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// About 1 KiB of stack per level; the buffer keeps the frames from being
// folded away.
int Recurse(int Depth) {
  volatile char Buffer[1024];
  Buffer[0] = static_cast<char>(Depth);
  if (Depth == 0) return Buffer[0];
  return Recurse(Depth - 1) + (Buffer[0] & 1);
}

TEST(BigStackThread, RecursionFarBeyondTheDefaultStackRuns) {
  // 40000 levels need some 40 MiB, five times a default thread stack.
  int Result = -1;
  plat::RunWithBigStack([&] { Result = Recurse(40000); });
  EXPECT_EQ(Result, 20000);
}

TEST(BigStackThread, RunsOnAnotherThreadAndRethrowsItsException) {
  std::thread::id Worker;
  EXPECT_THROW(plat::RunWithBigStack([&] {
                 Worker = std::this_thread::get_id();
                 throw std::runtime_error("stop");
               }),
               std::runtime_error);
  EXPECT_NE(Worker, std::this_thread::get_id());
  EXPECT_NE(Worker, std::thread::id());
}

}  // namespace
