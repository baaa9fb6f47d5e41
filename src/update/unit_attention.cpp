#include "update/unit_attention.h"

#include <cstdint>

#include "drive/commands.h"

namespace romlift::update {

namespace {

// Pause between two questions, so the reloading drive is not flooded with commands and the
// time limit is reached whatever the drive's answer costs.
constexpr std::uint32_t kPollPauseMs = 100;

}  // namespace

void waitWhileUnitAttention(UpdateRun& run, DriveLink& drive) {
  System& system = run.host.system();
  const auto limitMs = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(drive.timeout).count());
  const std::uint64_t start = system.nowMs();
  for (Outcome outcome = testUnitReady(drive); outcome.unitAttention();
       outcome = testUnitReady(drive)) {
    if (system.nowMs() - start >= limitMs) return;
    system.sleepMs(kPollPauseMs);
  }
}

}  // namespace romlift::update
