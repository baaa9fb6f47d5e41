// Virtual time with real worker threads: a worker's delay blocks until the clock gets there,
// and waiting for the worker moves the clock in a way that is the same on every run.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "sim/sim_clock.h"

namespace romlift::sim {
namespace {

TEST(VirtualClock, DelayOutsideAWorkerMovesTheClockAtOnce) {
  VirtualClock clock;
  clock.delay(1500);
  clock.delay(0);
  EXPECT_EQ(clock.nowMs(), 1500u);
}

TEST(VirtualClock, WaitsEndOnTheSecondOrWhenTheWorkerEnds) {
  VirtualClock clock;
  std::atomic<std::uint64_t> endedAt{0};
  auto worker = clock.startThread([&] {
    clock.delay(1500);
    clock.delay(1000);
    endedAt = clock.nowMs();
  });
  ASSERT_TRUE(worker);
  EXPECT_FALSE(worker->waitFor(1000));
  EXPECT_EQ(clock.nowMs(), 1000u);
  EXPECT_FALSE(worker->waitFor(1000));  // the worker went past its first deadline at 1500
  EXPECT_EQ(clock.nowMs(), 2000u);
  EXPECT_TRUE(worker->waitFor(1000));
  EXPECT_EQ(clock.nowMs(), 2500u);
  EXPECT_EQ(endedAt, 2500u);
}

TEST(VirtualClock, WorkerEndingOnTheLastMillisecondEndsTheWait) {
  VirtualClock clock;
  auto worker = clock.startThread([&] { clock.delay(2000); });
  EXPECT_FALSE(worker->waitFor(1000));
  EXPECT_TRUE(worker->waitFor(1000));
  EXPECT_EQ(clock.nowMs(), 2000u);
}

TEST(VirtualClock, WorkerWithoutDelaysEndsWithinTheFirstWait) {
  VirtualClock clock;
  bool ran = false;
  auto worker = clock.startThread([&] { ran = true; });
  EXPECT_TRUE(worker->waitFor(1000));
  EXPECT_TRUE(ran);
  EXPECT_EQ(clock.nowMs(), 0u);
}

TEST(VirtualClock, ReleasingABlockedWorkerCarriesItToItsEnd) {
  VirtualClock clock;
  std::atomic<bool> ended{false};
  {
    auto worker = clock.startThread([&] {
      clock.delay(90000);
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(clock.nowMs(), 90000u);
}

// What makes a layer's own completion thread deterministic: a sleep outside the workers lets
// every worker due by its end run first, one at a time, earliest deadline first, then the
// older on a tie.
TEST(VirtualClock, DueWorkersRunOneAtATimeBeforeASleepEnds) {
  VirtualClock clock;
  std::vector<std::string> steps;  // written by one worker at a time
  auto step = [&](std::string name, std::uint32_t ms) {
    return clock.startThread([&, name, ms] {
      clock.delay(ms);
      steps.push_back(name + "@" + std::to_string(clock.nowMs()));
    });
  };
  auto late = step("late", 7);
  auto first = step("first", 3);
  auto tieOlder = step("tieOlder", 5);
  auto tieYounger = step("tieYounger", 5);
  clock.delay(6);
  EXPECT_EQ(steps, (std::vector<std::string>{"first@3", "tieOlder@5", "tieYounger@5"}));
  EXPECT_EQ(clock.nowMs(), 6u);
  clock.delay(1);
  EXPECT_EQ(steps.back(), "late@7");
}

TEST(VirtualClock, TwoClocksDoNotShareTime) {
  VirtualClock a;
  VirtualClock b;
  auto worker = a.startThread([&] { a.delay(500); });
  b.delay(100);
  EXPECT_TRUE(worker->waitFor(1000));
  EXPECT_EQ(a.nowMs(), 500u);
  EXPECT_EQ(b.nowMs(), 100u);
}

TEST(WallClock, WorkerThreadRunsAndIsJoined) {
  WallClock clock;
  std::atomic<bool> ran{false};
  auto worker = clock.startThread([&] { ran = true; });
  ASSERT_TRUE(worker);
  while (!worker->waitFor(10)) {
  }
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace romlift::sim
