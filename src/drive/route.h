// A way to the drives: the ASPI library, the system's own pass-through (SCSI generic on Linux,
// the CD-ROM class driver on Windows), or simulated drives. A route finds its CD/DVD devices
// and carries one command at a time to each; what every route shares (when a time-out is set,
// the unit-attention resend, the long wait) stands in front of it (drive/drive_access.h), so a
// route sends each command once and says how it went.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "drive/device.h"
#include "drive/drive_table.h"
#include "platform/system.h"

namespace romlift {

class Route {
 public:
  virtual ~Route() = default;

  // Finds the route's CD/DVD devices once, at start-up, into `drives`, in the order of their
  // addresses (adapter, then target). With `drives.chosen` set, every other device goes to
  // `drives.notChosen`. Every failure leaves `drives.driveCount` 0.
  virtual void discover(DriveTable& drives) = 0;

  // Drive `index` of the table as the route reaches it: each command sent once and waited for,
  // under the drive's time-out. An index the table does not hold refuses every command unsent.
  virtual Device& device(std::uint8_t index) = 0;

  // From now on drive `index`'s commands run under `timeout`; before the first call they run
  // under the route's own default. False when the route could not set it (the commands are
  // still sent). The ASPI library keeps one time-out per target this way; the other routes keep
  // the same rule so that a command runs as long on every route.
  virtual bool setTimeout(std::uint8_t index, std::chrono::seconds timeout) = 0;

  // Drives present that no command of this route can reach (another program has them, no
  // permission, no driver), so that a run never reads their absence as "nothing to do".
  virtual std::vector<UnusableDrive> unusableDrives() const { return {}; }

  // From now on only the drives at these addresses get commands (one drive was chosen, or
  // identification is over). A route that keeps devices for the run lets the others go, for
  // other programs to use.
  virtual void keepOnly(const std::vector<DriveInfo>& needed) { static_cast<void>(needed); }

  // The run is done with the drives: whatever discovery took (a library) is let go, and every
  // later command is refused unsent. Later calls do nothing.
  virtual void release() = 0;
};

}  // namespace romlift
