// The CD/DVD devices found by discovery, in the order found (adapter, then target).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace romlift {

// One device addressed through the ASPI layer; the logical unit is always 0.
struct DriveInfo {
  std::uint8_t hostAdapter = 0;
  std::uint8_t target = 0;
};

// Room for every CD/DVD device of a well-stocked machine. A device found once the table is full
// is counted, so that no run takes a machine with more drives for one it has judged whole.
inline constexpr std::size_t kDriveTableSize = 32;

struct DriveTable {
  std::array<DriveInfo, kDriveTableSize> drives{};
  std::uint8_t driveCount = 0;
  std::uint32_t passedOver = 0;  // devices found once the table was full
  // With one drive chosen, the others discovery found: they get no command.
  std::optional<DriveInfo> chosen;
  std::vector<DriveInfo> notChosen;

  // A CD/DVD device discovery found: the table's next drive, or, with one drive chosen and this
  // not it, one left out. True when it went into the table.
  bool take(DriveInfo drive) {
    if (chosen && (chosen->hostAdapter != drive.hostAdapter || chosen->target != drive.target)) {
      notChosen.push_back(drive);
      return false;
    }
    return append(drive);
  }

  // Records one more device; false (and the device counted as passed over) once the table is
  // full.
  bool append(DriveInfo drive) {
    if (driveCount >= kDriveTableSize) {
      ++passedOver;
      return false;
    }
    drives[driveCount++] = drive;
    return true;
  }
};

}  // namespace romlift
