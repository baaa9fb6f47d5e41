// A command that may take minutes (programming, and every command until the drive is back) runs
// on a worker thread while the window shows the wait: one tick a second, and a time limit
// counted in those whole waited seconds. The limit does not stop the command: the wait always
// lasts until it has ended, and only then turns its result into a time-out. What bounds the
// command itself is the drive's time-out, set before it.
#pragma once

#include <cstdint>

#include "drive/device.h"
#include "seams/system.h"

namespace romlift {

// The wait looks at its worker in slices of this many milliseconds.
inline constexpr std::uint32_t kWaitSliceMs = 1000;

class LongWait final : public Device {
 public:
  // All three outlive this.
  LongWait(Device& inner, System& system, CommandWatch& watch)
      : inner_(inner), system_(system), watch_(watch) {}

  Outcome execute(const Command& command) override;

 private:
  Device& inner_;
  System& system_;
  CommandWatch& watch_;
};

}  // namespace romlift
