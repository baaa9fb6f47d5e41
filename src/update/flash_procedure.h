// The flash procedure, run by the Update button: locks the window, then for each drive
// identification queued, from the last queued to the first, re-reads its revision, runs the
// family and version checks with their questions, the upload sequence of the package's family
// and the drive's completion; after the last drive, the restart question.
#pragma once

#include "update/identification.h"
#include "update/update_run.h"

namespace romlift::update {

// Starts at most once per run; a second click while it runs, or after it, does nothing. Takes
// the drives out of `found`'s queue as it goes.
void bbFlashClick(UpdateRun& run, Identification& found);

}  // namespace romlift::update
