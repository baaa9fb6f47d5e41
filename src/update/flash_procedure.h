// The flash procedure, run by the Update button: locks the window, then for each queued drive,
// from the last queued to the first, re-reads its revision, runs the family and version checks
// with their questions, the upload sequence of the package's family and the drive's
// completion; after the last drive, the restart question.
#pragma once

#include "update/update_run.h"

namespace romlift::update {

// Starts at most once per run; a second click while it runs, or after it, does nothing.
void bbFlashClick(UpdateRun& run);

}  // namespace romlift::update
