// Waiting for an exec request that the layer completes after SendASPI32Command has returned,
// as real layers do. The waiting thread sleeps between looks at SRB_Status instead of spinning.
// An update sends a few hundred commands one after the other, so every millisecond between a
// command's end and the look that notices it is lost that many times over; and every look
// wakes the thread, which costs CPU time (some 25 microseconds on a virtual machine, more under
// an emulation layer). So:
// - the pause grows with the time already waited: one millisecond while the command is young,
//   then a sixteenth of the time waited, at most 16 ms. A command of a few tens of
//   milliseconds is noticed within about a millisecond of its end; one of seconds costs some
//   sixty wake-ups a second and is noticed at most a sixteenth of its time late;
// - a RequestWaiter remembers how long the last command of each kind surely took (until the
//   last look that found it pending) and sleeps through most of that time in one pause, so
//   the frequent looks fall near the expected end. A command that ends well before that is
//   noticed late once; its kind is then timed afresh.
// Measured on a layer completing every command 20 ms late (bench/update_cpu_bench.cpp, a quiet
// moment): the update took 1.63 times the layer's own time with pauses doubling from 1 to
// 16 ms, at 1.0 to 1.4 % CPU; 1.08 with the growing pauses alone, at 1.9 to 2.3 %; and 1.06 at
// 1.0 to 1.3 % with the forecast.
//
// Windows rounds a sleep up to its timer tick, about 15.6 ms, unless a finer timer has been
// asked for: a wait asks for fine sleeps while its request is pending and gives them back at
// its end. The sleeps and the clock go through System, so virtual time drives the waits in
// tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "seams/system.h"

namespace romlift {

inline constexpr std::uint32_t kFirstPauseMs = 1;
// The pause is at most this share of the time waited so far.
inline constexpr std::uint32_t kPauseShareOfWait = 16;
// About one tick of the Windows scheduler: the default timer would not wake the thread sooner,
// and a command this long is rare enough that the lateness is small beside it.
inline constexpr std::uint32_t kPauseCapMs = 16;
// The first sleep of a command whose kind took E ms last time ends an eighth of E, and at
// least kExpectedMarginMs, before E: drives' times for the same command vary a little, and a
// clock counting whole milliseconds measures E a millisecond long or short.
inline constexpr std::uint32_t kExpectedMarginShare = 8;
inline constexpr std::uint32_t kExpectedMarginMs = 2;
// A forecast sleeps no longer than this, so that a kind whose last command ran into a time-out
// keeps its next, quick command waiting only a little; the growing pauses are few by then.
inline constexpr std::uint32_t kExpectedSleepCapMs = 256;

// SRB_Status changes from the layer's own thread, so every look reads it afresh.
std::uint8_t readStatus(std::uint8_t& status);

// The pause before the next look once `waitedMs` have passed since the request was sent.
std::uint32_t pauseAfter(std::uint64_t waitedMs);

// Looks at `status` at once and then after each pause until it leaves SS_PENDING; gives up
// once `limitMs` have passed on the system's clock. The final status, or nullopt when the
// request is still pending at the limit.
std::optional<std::uint8_t> waitWhilePending(System& system, std::uint8_t& status,
                                             std::uint64_t limitMs);

// The same, for the commands of one ASPI route one after the other: the first pause of each
// sleeps through most of the time the last command of its kind took. The kind is the caller's:
// the operation code and the byte after it tell apart, say, a block download from a mode read
// of the same code.
class RequestWaiter {
 public:
  // `system` outlives this.
  explicit RequestWaiter(System& system) : system_(system) {}

  std::optional<std::uint8_t> waitWhilePending(std::uint8_t& status, std::uint64_t limitMs,
                                               std::uint16_t kind);

  // How long the kind's last command surely took, 0 when it is not known.
  std::uint32_t expectedMs(std::uint16_t kind) const;

 private:
  System& system_;
  std::map<std::uint16_t, std::uint32_t> expectedMs_;
};

}  // namespace romlift
