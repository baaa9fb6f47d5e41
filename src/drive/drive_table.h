// The CD/DVD devices found by discovery, in the order found (adapter, then target).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace romlift {

// One device addressed through the ASPI layer; the logical unit is always 0.
struct DriveInfo {
  std::uint8_t hostAdapter = 0;
  std::uint8_t target = 0;
};

inline constexpr std::size_t kDriveTableSize = 8;

struct DriveTable {
  std::array<DriveInfo, kDriveTableSize> drives{};
  std::uint8_t driveCount = 0;

  // Records one more device; false (and nothing recorded) once the table is full.
  bool append(DriveInfo drive) {
    if (driveCount >= kDriveTableSize) return false;
    drives[driveCount++] = drive;
    return true;
  }
};

}  // namespace romlift
