#include "drive/request_wait.h"

#include <algorithm>
#include <atomic>

#include "platform/aspi.h"

namespace romlift {

std::uint8_t readStatus(std::uint8_t& status) {
  return std::atomic_ref<std::uint8_t>(status).load();
}

std::optional<std::uint8_t> waitWhilePending(System& system, std::uint8_t& status,
                                             std::uint64_t limitMs) {
  const std::uint64_t start = system.nowMs();
  std::uint32_t pause = kFirstPauseMs;
  for (;;) {
    const std::uint8_t seen = readStatus(status);
    if (seen != aspi::SS_PENDING) return seen;
    const std::uint64_t waited = system.nowMs() - start;
    if (waited >= limitMs) return std::nullopt;
    system.sleepMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(pause, limitMs - waited)));
    pause = std::min(pause * 2, kPauseCapMs);
  }
}

}  // namespace romlift
