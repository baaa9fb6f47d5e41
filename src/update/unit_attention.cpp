#include "update/unit_attention.h"

#include <cstdint>

#include "drive/answers.h"
#include "drive/commands.h"

namespace romlift::update {

namespace {

// Pause between two questions, so the reloading drive is not flooded with commands and the
// time limit is reached whatever the drive's answer costs.
constexpr std::uint32_t kPollPauseMs = 100;

}  // namespace

void waitWhileUnitAttention(UpdateRun& run) {
  System& system = run.host.system();
  const std::uint64_t limitMs = std::uint64_t{run.transport.commandTimeout} * 1000u;
  const std::uint64_t start = system.nowMs();
  while (!testUnitReady(run.transport) && senseAnswer(run.transport).unitAttention()) {
    if (system.nowMs() - start >= limitMs) return;
    system.sleepMs(kPollPauseMs);
  }
}

}  // namespace romlift::update
