// A command answered with unit attention was not carried out: it goes again, at most
// kUnitAttentionRetries times. A drive raises one per event (a reset, a changed mode, new
// microcode), so a few suffice; a drive that answers nothing else still fails the command.
// TEST UNIT READY is how the updater collects a reloading drive's unit attentions; it is not
// sent again on one. Every synchronous command passes here, so the window is told each time one
// has ended, and the sense a failure brought is kept for the run.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/device.h"

namespace romlift {

inline constexpr int kUnitAttentionRetries = 3;

// A unit attention a command was answered with before it was sent again.
struct UnitAttentionSeen {
  std::uint8_t drive = 0;
  Cdb cdb{};
  std::uint8_t asc = 0;  // additional sense code and qualifier: why the drive raised it
  std::uint8_t ascq = 0;
};

// What the synchronous commands of a run leave for its report and its answers.
struct SenseRecord {
  // Every unit attention that made a command go again, in order.
  std::vector<UnitAttentionSeen> unitAttentions;
  // The sense of the last synchronous command the drive itself failed; a command that completed
  // or failed on the way leaves it as it was.
  Sense lastSense{};
};

class UnitAttentionResend final : public Device {
 public:
  // All three outlive this.
  UnitAttentionResend(Device& inner, std::uint8_t drive, CommandWatch& watch, SenseRecord& record)
      : inner_(inner), drive_(drive), watch_(watch), record_(record) {}

  Outcome execute(const Command& command) override;

 private:
  Device& inner_;
  std::uint8_t drive_;
  CommandWatch& watch_;
  SenseRecord& record_;
};

}  // namespace romlift
