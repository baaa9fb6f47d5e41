// A drive held for its update: from the first command that changes it until the run gives it
// back, nothing but Romlift talks to it. The kernel's CD-ROM driver (sr) is detached from the
// SCSI device, so its block node /dev/srN goes away with every program that reads it, mounts it
// or polls it for a disc, and the kernel's own commands stop; media polling is switched off
// before, so none slips in between. A drive whose disc is mounted is refused, naming the mount
// point. Giving it back attaches the driver again, and the kernel reads the drive afresh.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux_sg/sg_calls.h"
#include "platform/linux_sg/sysfs_devices.h"

namespace romlift::linux_sg {

inline constexpr const char* kScsiDrivers = "/sys/bus/scsi/drivers";
inline constexpr const char* kBlockDevices = "/sys/block";

// The sysfs writes that give held drives back, kept where a signal handler can make them without
// allocating: when the process dies of a signal, they are all that can still be done.
class ReleaseWrites {
 public:
  static constexpr std::size_t kSlots = 32;
  static constexpr std::size_t kPathLength = 160;
  static constexpr std::size_t kTextLength = 32;

  // Keeps a write; its slot, or none when every slot is taken or the texts do not fit.
  std::optional<std::size_t> add(std::string_view path, std::string_view text);
  void remove(std::size_t slot);
  // The writes kept now, as "path=text" lines (for tests).
  std::string listed() const;
  // Makes every kept write and forgets it. Async-signal-safe.
  void writeAll();

 private:
  struct Slot {
    std::atomic<bool> used{false};
    char path[kPathLength] = {};
    char text[kTextLength] = {};
  };
  Slot slots_[kSlots];
};

// The writes of this process; releaseHeldDrivesNow makes them (for a fatal signal's handler).
ReleaseWrites& processReleaseWrites();
void releaseHeldDrivesNow();

class DriveHold {
 public:
  // `calls` and `emergency` outlive the hold; `emergency` may be null (nothing is kept for a
  // fatal signal).
  DriveHold(SgCalls& calls, ReleaseWrites* emergency);
  ~DriveHold();
  DriveHold(const DriveHold&) = delete;
  DriveHold& operator=(const DriveHold&) = delete;

  // Why the drive may not be held for an update, seen before anything is sent to it: its disc
  // is mounted ("mounted"), or its driver cannot be detached by this process ("cannotHold").
  struct Obstacle {
    const char* reason;
    std::string text;
  };
  static std::optional<Obstacle> obstacle(SgCalls& calls, const SgDevice& device);

  // Takes the drive. None once it is held; otherwise why not, and nothing is held.
  std::optional<std::string> engage(const SgDevice& device);
  // Gives the drive back; a problem doing so is answered as a line for the user.
  std::optional<std::string> release();
  bool engaged() const { return engaged_; }

 private:
  SgCalls& calls_;
  ReleaseWrites* emergency_;
  bool engaged_ = false;
  std::string bindPath_;     // empty when no driver was detached
  std::string address_;      // "2:0:0:0"
  std::string pollPath_;     // empty when polling was left alone
  std::string pollSetting_;  // what it was
  std::optional<std::size_t> bindSlot_, pollSlot_;
};

}  // namespace romlift::linux_sg
