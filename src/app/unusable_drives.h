// Drives the system found but the run could not use (another program has them, no permission,
// no driver to reach them, a mounted disc): a run that nobody watches never reads them as
// "nothing to do". And after identification, the drives the run will not touch again are let go.
#pragma once

#include <vector>

#include "app/run.h"
#include "seams/system.h"

namespace romlift::app {

// The ASPI addresses of the drives identification queued: the only ones the run talks to after
// it.
std::vector<DriveInfo> queuedDrives(const Run& run);

// A check or an unattended run that would end with 0 says what it left: kExitCheckUpdatePending
// while a drive still wants the package, kExitCheckNotJudged while a drive could not be judged
// or used. Any other code stays, and so does a run a person watched, who saw every box.
void codeForDrivesLeft(Run& run, bool nobodyLooks);

}  // namespace romlift::app
