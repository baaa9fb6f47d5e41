// A way to the drives: the ASPI library, the system's own pass-through (SCSI generic on Linux,
// the CD-ROM class driver on Windows), or simulated drives. A route finds its CD/DVD devices
// and carries one command at a time to each; what every route shares (when a time-out is set,
// the unit-attention resend, the long wait) stands in front of it (drive/drive_access.h), so a
// route sends each command once and says how it went.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drive/device.h"
#include "drive/drive_table.h"
#include "seams/system.h"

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

// A route that answers every drive in one call taking the drive's index. Each index has its
// device from the start, the same before and after discovery (a caller may take it first); an
// index past any table reaches that call as kNoDrive, which no table holds.
class IndexedRoute : public Route {
 public:
  IndexedRoute() {
    for (std::size_t i = 0; i < kDriveTableSize; ++i) {
      drives_[i].attach(*this, static_cast<std::uint8_t>(i));
    }
    drives_[kDriveTableSize].attach(*this, kNoDrive);
  }
  IndexedRoute(const IndexedRoute&) = delete;
  IndexedRoute& operator=(const IndexedRoute&) = delete;

  Device& device(std::uint8_t index) final {
    return drives_[std::min<std::size_t>(index, kDriveTableSize)];
  }

 protected:
  static constexpr std::uint8_t kNoDrive = 0xFF;

  // One command to drive `index` of the table.
  virtual Outcome execute(std::uint8_t index, const Command& command) = 0;

 private:
  class Drive final : public Device {
   public:
    void attach(IndexedRoute& route, std::uint8_t index) {
      route_ = &route;
      index_ = index;
    }
    Outcome execute(const Command& command) override { return route_->execute(index_, command); }

   private:
    IndexedRoute* route_ = nullptr;
    std::uint8_t index_ = 0;
  };

  std::array<Drive, kDriveTableSize + 1> drives_{};
};

}  // namespace romlift
