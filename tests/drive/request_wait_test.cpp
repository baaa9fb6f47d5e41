// The wait for a request that the layer completes later, on the fake system's virtual clock: a
// layer thread is played by the clock, which ends the request once it reaches the set time.
#include "drive/request_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "drive/aspi.h"
#include "fake_system.h"

namespace romlift {
namespace {

// A request pending from the current time of the clock until `durationMs` later (never when
// nullopt); each start is a new request of the same block.
struct PendingRequest {
  explicit PendingRequest(test::FakeSystem& system) : system_(system) {
    system_.afterSleep = [this] {
      system_.clockMs += lateWakeMs_;
      lateWakeMs_ = 0;
      if (endsAtMs_ && system_.clockMs >= *endsAtMs_) {
        std::atomic_ref<std::uint8_t>(status).store(aspi::SS_COMP);
      }
    };
  }
  void start(std::optional<std::uint64_t> durationMs) {
    status = aspi::SS_PENDING;
    endsAtMs_.reset();
    if (durationMs) endsAtMs_ = system_.clockMs + *durationMs;
    startedAtMs_ = system_.clockMs;
    system_.sleeps.clear();
  }
  // The next sleep ends that much late, as on a busy machine.
  void wakeLateOnce(std::uint64_t ms) { lateWakeMs_ = ms; }
  // How long after its end the wait noticed it.
  std::uint64_t lateMs() const { return system_.clockMs - *endsAtMs_; }
  std::uint64_t waitedMs() const { return system_.clockMs - startedAtMs_; }

  std::uint8_t status = aspi::SS_PENDING;

 private:
  test::FakeSystem& system_;
  std::optional<std::uint64_t> endsAtMs_;
  std::uint64_t startedAtMs_ = 0;
  std::uint64_t lateWakeMs_ = 0;
};

TEST(RequestWait, PausesGrowWithTheTimeWaitedUpToTheCap) {
  struct Case {
    std::uint64_t waitedMs;
    std::uint32_t pauseMs;
  };
  for (const Case c : {Case{0, 1}, Case{31, 1}, Case{32, 2}, Case{100, 6}, Case{255, 15},
                       Case{256, 16}, Case{90'000, 16}}) {
    EXPECT_EQ(pauseAfter(c.waitedMs), c.pauseMs) << c.waitedMs;
  }
}

// However long the command, it is noticed within a millisecond while it is short and within a
// sixteenth of its time after that, never more than the cap; the fine sleeps are asked for
// once and given back.
TEST(RequestWait, ACommandIsNoticedSoonAfterItsEnd) {
  struct Case {
    std::uint64_t durationMs;
    std::uint64_t lateAtMostMs;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{20, 0}, Case{33, 1}, Case{100, 6},
                       Case{500, 16}, Case{5'000, 16}, Case{60'000, 16}}) {
    test::FakeSystem system;
    PendingRequest request(system);
    request.start(c.durationMs);
    EXPECT_EQ(waitWhilePending(system, request.status, 90'000), aspi::SS_COMP);
    EXPECT_LE(request.lateMs(), c.lateAtMostMs) << c.durationMs;
    EXPECT_EQ(system.fineSleepRequests, 1);
    EXPECT_EQ(system.fineSleepsOpen, 0);
  }
}

TEST(RequestWait, TheFirstThirtyTwoMillisecondsAreLookedAtEveryMillisecond) {
  test::FakeSystem system;
  PendingRequest request(system);
  request.start(40);
  waitWhilePending(system, request.status, 90'000);
  ASSERT_GE(system.sleeps.size(), 32u);
  EXPECT_TRUE(std::all_of(system.sleeps.begin(), system.sleeps.begin() + 32,
                          [](std::uint32_t ms) { return ms == 1; }));
}

TEST(RequestWait, ARequestCompletedAtOnceNeedsNoSleep) {
  test::FakeSystem system;
  std::uint8_t status = aspi::SS_ERR;
  EXPECT_EQ(waitWhilePending(system, status, 90'000), aspi::SS_ERR);
  EXPECT_TRUE(system.sleeps.empty());
  EXPECT_EQ(system.fineSleepRequests, 0);
}

TEST(RequestWait, ARequestThatNeverEndsGivesUpExactlyAtTheLimit) {
  for (const std::uint64_t limit : {0u, 1u, 37u, 7'000u, 95'000u}) {
    test::FakeSystem system;
    PendingRequest request(system);
    request.start(std::nullopt);
    EXPECT_EQ(waitWhilePending(system, request.status, limit), std::nullopt);
    EXPECT_EQ(system.clockMs, limit);
    EXPECT_EQ(system.fineSleepsOpen, 0);
  }
}

// One route's commands in a row: the second of a kind sleeps through most of the first's
// time, then looks every millisecond, so it is noticed as soon as before with a few wake-ups.
TEST(RequestWaiter, SleepsThroughMostOfTheTimeTheKindTookLastTime) {
  test::FakeSystem system;
  PendingRequest request(system);
  RequestWaiter waiter(system);
  constexpr std::uint16_t kDownload = 0x3B05;
  request.start(20);
  EXPECT_EQ(waiter.waitWhilePending(request.status, 90'000, kDownload), aspi::SS_COMP);
  EXPECT_EQ(system.sleeps.size(), 20u);
  EXPECT_EQ(waiter.expectedMs(kDownload), 19u);

  for (const std::uint64_t duration : {20u, 21u, 20u, 20u}) {
    request.start(duration);
    EXPECT_EQ(waiter.waitWhilePending(request.status, 90'000, kDownload), aspi::SS_COMP);
    EXPECT_EQ(request.lateMs(), 0u) << duration;
    EXPECT_LE(system.sleeps.size(), 5u) << duration;
    EXPECT_EQ(system.fineSleepsOpen, 0);
  }

  // Another kind knows nothing of it.
  request.start(3);
  EXPECT_EQ(waiter.waitWhilePending(request.status, 90'000, 0x3B02), aspi::SS_COMP);
  EXPECT_EQ(system.sleeps, (std::vector<std::uint32_t>{1, 1, 1}));
}

// A command that ends well before its kind's last time is noticed late once, and no later than
// the cap of a forecast; the next of its kind is timed afresh and the one after that sleeps
// through its new time.
TEST(RequestWaiter, AKindThatGotQuickerIsTimedAfresh) {
  struct Case {
    std::uint64_t beforeMs;
    std::uint64_t lateOnceMs;
  };
  for (const Case c : {Case{40, 14}, Case{500, kExpectedSleepCapMs - 20},
                       Case{91'000, kExpectedSleepCapMs - 20}}) {
    test::FakeSystem system;
    PendingRequest request(system);
    RequestWaiter waiter(system);
    request.start(c.beforeMs);
    waiter.waitWhilePending(request.status, 95'000, 0x00);

    request.start(20);
    EXPECT_EQ(waiter.waitWhilePending(request.status, 95'000, 0x00), aspi::SS_COMP);
    EXPECT_EQ(request.lateMs(), c.lateOnceMs) << c.beforeMs;
    EXPECT_EQ(waiter.expectedMs(0x00), 0u);

    request.start(20);
    waiter.waitWhilePending(request.status, 95'000, 0x00);
    EXPECT_EQ(request.lateMs(), 0u);
    request.start(20);
    waiter.waitWhilePending(request.status, 95'000, 0x00);
    EXPECT_EQ(request.lateMs(), 0u);
    EXPECT_LE(system.sleeps.size(), 4u) << c.beforeMs;
  }
}

// A thread that wakes late from its first sleep finds the command ended; that tells nothing
// about the kind's time, which stays.
TEST(RequestWaiter, AThreadWokenLateKeepsTheForecast) {
  test::FakeSystem system;
  PendingRequest request(system);
  RequestWaiter waiter(system);
  request.start(20);
  waiter.waitWhilePending(request.status, 90'000, 0x2A);
  request.start(20);
  request.wakeLateOnce(5);
  EXPECT_EQ(waiter.waitWhilePending(request.status, 90'000, 0x2A), aspi::SS_COMP);
  EXPECT_EQ(request.waitedMs(), 22u);
  EXPECT_EQ(waiter.expectedMs(0x2A), 19u);
}

// A forecast never stretches a wait past its limit, and a request that never ends leaves the
// kind's time as it was.
TEST(RequestWaiter, TheLimitHoldsWhateverTheForecast) {
  test::FakeSystem system;
  PendingRequest request(system);
  RequestWaiter waiter(system);
  request.start(200);
  waiter.waitWhilePending(request.status, 90'000, 0x00);
  const std::uint32_t expected = waiter.expectedMs(0x00);
  EXPECT_GE(expected, 180u);

  request.start(std::nullopt);
  EXPECT_EQ(waiter.waitWhilePending(request.status, 50, 0x00), std::nullopt);
  EXPECT_EQ(request.waitedMs(), 50u);
  EXPECT_EQ(waiter.expectedMs(0x00), expected);
  EXPECT_EQ(system.fineSleepsOpen, 0);
}

}  // namespace
}  // namespace romlift
