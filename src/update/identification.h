// Drive identification: runs once while the main window is built, before it shows. Fills the
// drive list, offers a compatible drive, asks for administrator rights, and queues every drive
// the package fits; what it found goes back to the window logic, which hands it to the flash
// procedure or to a check.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "drive/drive_table.h"
#include "update/drive_queue.h"
#include "update/not_queued.h"
#include "update/package_reading.h"
#include "update/update_run.h"

namespace romlift::update {

// List text of a drive that did not answer INQUIRY: the list keeps one item per drive so that
// an item's index is always the drive's index.
inline constexpr std::string_view kNoAnswerItem = "(drive does not answer)";

struct Identification {
  PackageReading package;
  // The package's version characters, upper case.
  char packageVersionChar0 = 0;
  char packageVersionChar1 = 0;
  // Left by the drive judged last: the flash procedure compares each queued drive with them.
  std::uint8_t packageVersionValue = 0;
  char driveVersionChar = 0;
  // A drive answered VENDOR INQUIRY with identification values of its own.
  bool vendorIdAvailable = false;
  // Drives that showed the boot marker: each is queued and updated without the family and
  // version tests. Every other drive is judged as usual, so a drive in boot mode never drags a
  // bystander of another make into the update.
  std::array<bool, kDriveTableSize> bootMode{};
  // Why each drive left out of the queue was left out.
  std::array<std::optional<NotQueued>, kDriveTableSize> notQueued{};
  DriveQueue queue;
};

Identification identifyDrives(UpdateRun& run);

}  // namespace romlift::update
