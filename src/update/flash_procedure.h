// The flash procedure, run by the Update button: locks the window, then for each drive
// identification queued, from the last queued to the first, reads its revision again, has the
// judge decide on it (with a question where the drive runs the same or a newer version), runs
// the upload sequence of the package's family and the drive's completion; after the last drive,
// the restart question.
#pragma once

#include "update/identification.h"
#include "update/update_run.h"

namespace romlift::update {

// Starts at most once per run; a second click while it runs, or after it, does nothing. Takes
// the drives out of `found`'s queue as it goes.
void runUpdate(UpdateRun& run, Identification& found);

}  // namespace romlift::update
