// The drives of a run as the update reaches them: in front of whichever route carries the
// commands, what every route shares. A command meets, in order: the guard (no more data than one
// command moves, nothing of an earlier answer left in what it reads, the window told before a
// change), the drive's time-out (7 s before the run's first synchronous command, the command's
// own before every WRITE BUFFER and every long-wait command, otherwise the one set last), then
// either the unit-attention resend (a synchronous command, on the calling thread) or the long
// wait (on a worker thread), and last the route, which sends it once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "drive/device.h"
#include "drive/drive_table.h"
#include "drive/long_wait.h"
#include "drive/route.h"
#include "drive/unit_attention_resend.h"
#include "seams/system.h"

namespace romlift {

// The time-out of the first synchronous command of a run.
inline constexpr std::chrono::seconds kFirstCommandTimeout{7};

class DriveAccess final : public Devices {
 public:
  // All four outlive this.
  DriveAccess(System& system, Route& route, const DriveTable& drives, CommandWatch& watch);
  DriveAccess(const DriveAccess&) = delete;
  DriveAccess& operator=(const DriveAccess&) = delete;

  // An index past the table gives a device that refuses every command.
  Device& device(std::uint8_t index) override;

  const std::vector<UnitAttentionSeen>& unitAttentions() const { return record_.unitAttentions; }
  // The sense the last synchronous command the drive itself failed brought (the run's answers
  // put it in words).
  const Sense& lastSense() const { return record_.lastSense; }
  // The sense of the last command itself, long waits included: zeros when it ended without the
  // drive's own failure (a time-out, a device gone), never an earlier command's.
  const Sense& lastCommandSense() const { return lastCommandSense_; }

 private:
  // One drive's way through the shared steps to its route device.
  class Front final : public Device {
   public:
    Front(DriveAccess& access, std::uint8_t drive, Device& routed);
    Outcome execute(const Command& command) override { return access_.execute(*this, command); }

   private:
    friend class DriveAccess;
    DriveAccess& access_;
    std::uint8_t drive_;
    UnitAttentionResend synchronous_;
    LongWait longWait_;
  };

  Outcome execute(Front& front, const Command& command);
  // Gives the drive the time-out `command` runs under, where the rule sets one.
  void setTimeoutFor(std::uint8_t drive, Command& command);

  System& system_;
  Route& route_;
  const DriveTable& table_;
  CommandWatch& watch_;
  SenseRecord record_;
  std::vector<std::unique_ptr<Front>> fronts_;
  bool firstCommand_ = true;
  Sense lastCommandSense_{};
};

}  // namespace romlift
