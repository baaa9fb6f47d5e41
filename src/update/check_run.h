// A check-only run ("/check"): after identification, every drive is judged the way the flash
// procedure would judge it, with commands that change nothing, and the run's exit code says
// whether any drive wants the package.
#pragma once

#include "update/identification.h"
#include "update/update_run.h"

namespace romlift::update {

// Sets each drive's verdict and the exit code: 0 when no drive wants the package,
// kExitCheckUpdatePending when one does, kExitCheckNotJudged when none does and a drive could
// not be judged.
void checkDrives(UpdateRun& run, const Identification& found);

}  // namespace romlift::update
