// Waiting for an exec request that the layer completes after SendASPI32Command has returned,
// as real layers do. The waiting thread sleeps between looks at SRB_Status instead of spinning:
// a short first pause, doubling to a small cap, so a quick command costs a millisecond or two
// and a command of seconds wakes the thread some sixty times a second. The sleeps go through
// System, so virtual time drives the waits in tests.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/system.h"

namespace romlift {

inline constexpr std::uint32_t kFirstPauseMs = 1;
// About one tick of the Windows scheduler: a shorter sleep would not wake the thread sooner.
inline constexpr std::uint32_t kPauseCapMs = 16;

// SRB_Status changes from the layer's own thread, so every look reads it afresh.
std::uint8_t readStatus(std::uint8_t& status);

// Looks at `status` at once and then after each pause until it leaves SS_PENDING; gives up
// once `limitMs` have passed on the system's clock. The final status, or nullopt when the
// request is still pending at the limit.
std::optional<std::uint8_t> waitWhilePending(System& system, std::uint8_t& status,
                                             std::uint64_t limitMs);

}  // namespace romlift
