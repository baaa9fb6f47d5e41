// Drive identification: runs once while the main window is built, before it shows. Fills the
// drive list, offers a compatible drive, asks for administrator rights, and queues every drive
// the package fits; what it found goes back to the window logic, which hands it to the flash
// procedure or to a check. A stop request ends it before the next drive is examined, so no
// drive is written to after it.
#pragma once

#include "drive/drive_table.h"
#include "update/drive_queue.h"
#include "update/package_reading.h"
#include "update/update_run.h"

namespace romlift::update {

// List text of a drive that did not answer INQUIRY: the list keeps one item per drive so that
// an item's index is always the drive's index.
inline constexpr std::string_view kNoAnswerItem = "(drive does not answer)";

struct Identification {
  PackageReading package;
  // A drive answered VENDOR INQUIRY with identification values of its own.
  bool vendorIdAvailable = false;
  // What identification found of each drive (its boot mode, why it was not queued, the
  // package's version number for it) is kept in the run's drive facts.
  DriveQueue queue;
};

Identification identifyDrives(UpdateRun& run);

}  // namespace romlift::update
