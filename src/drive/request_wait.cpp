#include "drive/request_wait.h"

#include <algorithm>
#include <atomic>

#include "drive/aspi.h"

namespace romlift {

namespace {

// Fine sleeps for as long as a wait lasts, given back on every way out of it.
class FineSleeps {
 public:
  explicit FineSleeps(System& system) : system_(system) { system_.beginFineSleeps(); }
  ~FineSleeps() { system_.endFineSleeps(); }
  FineSleeps(const FineSleeps&) = delete;
  FineSleeps& operator=(const FineSleeps&) = delete;

 private:
  System& system_;
};

struct WaitResult {
  std::optional<std::uint8_t> status;
  std::uint64_t waitedMs = 0;       // when the look that found the request ended was made
  std::uint64_t lastPendingMs = 0;  // when the last look that found it pending was made
  bool foundAtFirstLook = false;    // by the first look after the first sleep
};

// Looks at once, then sleeps `firstSleepMs` (when not 0) and after that the growing pauses.
WaitResult waitFrom(System& system, std::uint8_t& status, std::uint64_t limitMs,
                    std::uint64_t firstSleepMs) {
  const std::uint64_t start = system.nowMs();
  // A request the layer completed before it returned needs no fine sleeps.
  const std::uint8_t first = readStatus(status);
  if (first != aspi::SS_PENDING) return {first, 0, 0, false};
  const FineSleeps fine(system);
  std::uint64_t pause = std::max<std::uint64_t>(firstSleepMs, pauseAfter(0));
  std::uint64_t lastPending = 0;
  for (int sleeps = 0;; ++sleeps) {
    const std::uint64_t waited = system.nowMs() - start;
    if (sleeps > 0) {
      const std::uint8_t seen = readStatus(status);
      if (seen != aspi::SS_PENDING) return {seen, waited, lastPending, sleeps == 1};
      lastPending = waited;
      pause = pauseAfter(waited);
    }
    if (waited >= limitMs) return {std::nullopt, waited, lastPending, false};
    system.sleepMs(static_cast<std::uint32_t>(std::min(pause, limitMs - waited)));
  }
}

}  // namespace

std::uint8_t readStatus(std::uint8_t& status) {
  return std::atomic_ref<std::uint8_t>(status).load();
}

std::uint32_t pauseAfter(std::uint64_t waitedMs) {
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(waitedMs / kPauseShareOfWait, kFirstPauseMs, kPauseCapMs));
}

std::optional<std::uint8_t> waitWhilePending(System& system, std::uint8_t& status,
                                             std::uint64_t limitMs) {
  return waitFrom(system, status, limitMs, 0).status;
}

std::uint32_t RequestWaiter::expectedMs(std::uint16_t kind) const {
  const auto found = expectedMs_.find(kind);
  return found == expectedMs_.end() ? 0 : found->second;
}

std::optional<std::uint8_t> RequestWaiter::waitWhilePending(std::uint8_t& status,
                                                            std::uint64_t limitMs,
                                                            std::uint16_t kind) {
  std::uint32_t& expected = expectedMs_[kind];
  const std::uint32_t margin = std::max(expected / kExpectedMarginShare, kExpectedMarginMs);
  const std::uint32_t firstSleep = expected > margin ? expected - margin : 0;
  const WaitResult result =
      waitFrom(system_, status, limitMs, std::min(firstSleep, kExpectedSleepCapMs));
  if (!result.status) return result.status;
  if (firstSleep > 0 && result.foundAtFirstLook) {
    // The command ended before the first look. A look made before the kind's last time shows
    // that the kind got quicker, by how much is not known: its next command is timed afresh. A
    // look made later, the thread having woken late, shows nothing new.
    if (result.waitedMs < expected) expected = 0;
    return result.status;
  }
  // The last look that found it pending is the time it surely took: a look the thread made
  // late would otherwise make the forecast late too.
  expected = static_cast<std::uint32_t>(result.lastPendingMs);
  return result.status;
}

}  // namespace romlift
