// Drive identification: runs once while the main window is built, before it shows. Fills the
// drive list, offers a compatible drive, asks for administrator rights, and queues in
// matchList every drive the package fits, with the values the flash procedure compares.
#pragma once

#include "update/update_run.h"

namespace romlift::update {

// List text of a drive that did not answer INQUIRY: the list keeps one item per drive so that
// an item's index is always the drive's index.
inline constexpr std::string_view kNoAnswerItem = "(drive does not answer)";

void identifyDrives(UpdateRun& run);

}  // namespace romlift::update
